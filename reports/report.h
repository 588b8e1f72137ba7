#pragma once

#include <string>

#include "console/encoding.h"

enum class report_format {
    text, // for the terminal or a pipe, in the console's encoding
    html, // one page, UTF-8, for a browser or the printer
};

// Writes the class report of the record file to standard output and
// returns the exit status: 1 when the file could not be read, 0 otherwise
// (an empty file too). A text report's chart fits in `columns`. With a
// `history` file, its sections follow today's; one that can't be read
// makes the status 1 too.
int print_report(report_format format, text_encoding console, int columns, const std::string& history = {});
