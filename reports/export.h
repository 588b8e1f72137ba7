#pragma once

#include <span>
#include <string>

// Writes every whole record of the record files, one or more, oldest first, one file
// after another, to standard output as CSV for a spreadsheet, and returns
// the exit status: 1 when a file could not be read, 0 otherwise. With more
// than one file, each line ends with its file's name.
int export_records(std::span<const std::string> files);
