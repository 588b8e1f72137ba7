#pragma once

// The note an import keeps beside the record file while it adds records,
// so that the same import run again after it was cut short (a kill, a
// power cut of the machine that leaves the files) adds just the records
// that are missing.

#include <cstdint>
#include <optional>
#include <string>

struct import_note {
    std::uint64_t start = 0;   // where the import's first record stands
    std::uint64_t records = 0; // the old file's records
    std::uint64_t digest = 0;  // of the old file's records, import_digest
    std::string old_path;      // as it was named, for messages
};

// Whether two notes are of the same old file, under any name.
inline bool same_records(const import_note& one, const import_note& other)
{
    return one.records == other.records && one.digest == other.digest;
}

// The note's file: the name of the record file at `record_path` with
// ".importing" after it.
std::string import_note_path(const std::string& record_path);

// The note of an import into `record_path` that was cut short, or nothing.
// A note cut short itself was written before any record, and counts as none.
std::optional<import_note> read_import_note(const std::string& record_path);

bool write_import_note(const std::string& record_path, const import_note& note);
void remove_import_note(const std::string& record_path);

// A digest of a stream of records (FNV-1a, 64 bits), to know the same old
// file again under any name.
class import_digest {
public:
    void add(const unsigned char* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            value_ = (value_ ^ bytes[i]) * 0x100000001b3;
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325;
};
