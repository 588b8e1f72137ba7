#pragma once

#include <span>

#include "mastery/fact_memory.h"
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
// `columns`. With one history file, its sections follow the others'; with
// one for each record file, each file's part has its own, and the
// sections of all of them together follow the others'. One that can't be
// read makes the status 1 too. With a class list (`roster`), the report
// says who on it has no test, which numbers are on no list and where a
// typed name is not the list's, and the history's sections use its names;
// one that is no such list is refused with one line and status 1.
int print_report(report_format format, std::span<const std::string> files, int columns,
                 std::span<const std::string> histories = {}, const std::string& roster_path = {},
                 int fluent_seconds = default_fluent_seconds);

// The same report of a class folder: its record files read as one class,
// shown under the folder's name, with the sections of its histories read
// as one (a test in two of them counted once).
int print_class_report(report_format format, const class_files& folder, int columns,
                       int fluent_seconds = default_fluent_seconds);
