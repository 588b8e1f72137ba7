#pragma once

#include <span>
#include <string>
#include <vector>

#include "records/class_folder.h"

enum class report_format {
    text, // for the terminal or a pipe, in the console's encoding
    html, // one page, UTF-8, for a browser or the printer
};

// Writes the class report of the record files, one or more, to standard
// output, in the language of the locale's
// messages, and returns the exit status: 1 when a file could not be read,
// 0 otherwise (an empty file too). A text report's chart fits in
// `columns`. With a `history` file, its sections follow the others'; one
// that can't be read makes the status 1 too.
int print_report(report_format format, std::span<const std::string> files, int columns,
                 const std::string& history = {});

// The same report of a class folder: its record files read as one class,
// shown under the folder's name, with the sections of its histories read
// as one (a test in two of them counted once).
int print_class_report(report_format format, const class_files& folder, int columns);
