#pragma once

#include <cstddef>
#include <memory>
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

// The same table a row at a time, for a table too long to hold whole: its
// layout is made from the head and the widths of the body's cells (the
// widest line of each column, as widen_to_row makes them row by row and
// widen adds up those of several parts), and then each row is put by
// itself.
void widen_to_row(std::vector<std::size_t>& widths, const std::vector<std::string>& row);
void widen(std::vector<std::size_t>& widths, const std::vector<std::size_t>& more);

class fitted_table {
public:
    fitted_table(const std::vector<std::string>& head, const std::vector<std::size_t>& body, std::vector<text_column> columns,
                 std::size_t room);
    ~fitted_table();
    fitted_table(const fitted_table&) = delete;
    fitted_table& operator=(const fitted_table&) = delete;

    // Appends the lines of the head, or of a row, each with its line end.
    void put_head(std::string& out) const;
    void put_row(const std::vector<std::string>& row, std::string& out) const;

private:
    void put_one_line_row(const std::vector<std::string>& row, std::string& out) const;

    struct layout;
    std::vector<std::string> head_;
    std::vector<text_column> columns_;
    std::unique_ptr<layout> laid_;
};

// `utf8` cut to at most `width` columns, ending in "…" when it was cut.
std::string cut_to(std::string_view utf8, std::size_t width);

// The line broken at its spaces, or between two Chinese characters, into
// lines of at most `room` columns, each after the first indented as the
// line is and two more; a word wider than a line is cut.
std::vector<std::string> wrapped(std::string_view utf8, std::size_t room);
