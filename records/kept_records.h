#pragma once

// Where a record goes that can't stand in its place in the record file:
// its lock is held by another program and the file ends in a piece of a
// record, which only an append under the lock may pad.

#include <cstdint>
#include <span>
#include <string>

// The kept file of the record file at `record_path`: its name with ".kept"
// after it, beside it.
std::string kept_records_path(const std::string& record_path);

// Appends records in the record file's layout to its kept file, as the
// old program wrote its record files (every 0A as 0D 0A), so that the
// import (import.h) adds them to the record file, each in its place, once
// the lock is free. One write, with no lock: programs keeping records at
// once never mix their bytes. Returns false when they could not be
// written whole.
bool keep_aside(const std::string& record_path, std::span<const unsigned char> records);

// The whole records in the kept file of the record file at `record_path`:
// 0 when there is none, or it holds none.
std::uint64_t kept_records_count(const std::string& record_path);
