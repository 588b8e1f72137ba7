#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Tables and lines of the text report that fit the terminal: a row is
// never wider than `room` columns (display_width), a word too long is cut
// with "…", and a figure or a date is never cut or broken.

struct text_column {
    char side = 'l';        // 'l' or 'r'
    bool cuts = false;      // a word column, which may be cut to fit
    int drop = 0;           // 0: always shown; else left out, lowest first, when the table can't fit
    std::string gap = "  "; // before the column
    bool below = false;     // may go under its row, each line on its own, when the table can't fit
};

// The lines of a table whose first row is its head. A cell may hold
// several lines ('\n'), each of which goes on a line of its own under the
// first; a head cell of more than one word goes on two lines when the
// table would not fit otherwise. The last column is not padded. A column
// that may go below its row goes there, indented, before any is left out.
std::vector<std::string> fit_table(const std::vector<std::vector<std::string>>& rows,
                                   const std::vector<text_column>& columns, std::size_t room);

// `utf8` cut to at most `width` columns, ending in "…" when it was cut.
std::string cut_to(std::string_view utf8, std::size_t width);

// The line broken at its spaces, or between two Chinese characters, into
// lines of at most `room` columns, each after the first indented as the
// line is and two more; a word wider than a line is cut.
std::vector<std::string> wrapped(std::string_view utf8, std::size_t room);
