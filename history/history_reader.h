#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Reading the history file back, row by row, in one pass.

// What a row says, but for its tries. The views last until the next row.
struct history_row {
    std::string_view finished;
    std::int32_t number = 0;
    std::string_view first_word; // as written: UTF-8, guarded (csv_word.h)
    std::string_view second_word;
    bool practice = false;
    int question = 0;
    int first = 0;
    char operation = '+';
    int second = 0;
    int answer = 0;
    int points = 0;
    std::int64_t tenths = 0; // the seconds, in tenths
};

struct history_reading {
    bool ok = false;
    bool missing = false;        // not ok as there is no such file
    std::string failure;         // when not ok: why the file could not be read
    bool torn_tail = false;      // the file ends in a line without its line end, left out
    std::uint64_t left_out = 0;  // other lines that are no row, the header apart
};

// Hands every row of the history file to `each`, oldest first.
history_reading read_history(const std::string& path, const std::function<void(const history_row&)>& each);

// The note on standard error for what a reading left out, if anything.
void note_left_out(const std::string& path, const history_reading& reading);
