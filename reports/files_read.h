#pragma once

#include <span>
#include <string>
#include <vector>

// The record files that the export and the reports read, from those the
// command line named: a file named twice (`a.dat` and `./a.dat`, a hard
// link) is read once, with a warning, so that no test counts twice. Of
// each file whose records were kept aside beside it (kept_records.h),
// which no output holds, a warning says how many and the command that
// imports them. The warnings go to standard error, one line each.
std::vector<std::string> record_files_to_read(std::span<const std::string> named);

// The same warning of records kept aside, for each of `files`.
void warn_of_records_kept_aside(std::span<const std::string> files);
