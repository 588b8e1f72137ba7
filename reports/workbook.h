#pragma once

#include <span>
#include <string>

// Writes an Excel workbook to standard output: a sheet of every whole
// record of the record files, numbers as numbers and words as text (with
// the file of each with several files), and with `history` a sheet of its
// rows, `finished` as a date and time. Returns the exit status: 1 when a
// file could not be read or the workbook written, or when the program was
// built without the workbook library, which one line says.
int export_workbook(std::span<const std::string> files, const std::string& history);
