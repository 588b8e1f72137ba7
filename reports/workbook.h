#pragma once

#include <span>
#include <string>

// Writes an Excel workbook to standard output: a sheet of every whole
// record of the record files, numbers as numbers and words as text (with
// the file of each with several files), and with `histories` a sheet of
// their rows, `finished` as a date and time, the rows of a test that an
// earlier history had (a computer's file copied) left out. In a class
// folder, a history that is missing is none. Returns the exit status: 1
// when a file could not be read or the workbook written, or when the
// program was built without the workbook library, which one line says.
int export_workbook(std::span<const std::string> files, std::span<const std::string> histories,
                    bool class_folder = false);
