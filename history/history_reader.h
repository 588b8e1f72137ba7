#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/failure.h"
#include "history/history_time.h"

// Reading the history file back, a whole test or practice at a time, in
// one pass.

// What a row says, but for its tries. The reader keeps a round's rows
// of every block, so their fields are in an order that leaves no gaps.
struct history_row {
    std::string_view finished;
    std::string_view first_word; // as written: UTF-8, guarded (csv_word.h)
    std::string_view second_word;
    std::string_view test;   // the id; empty in a row that version 1.2.0 wrote
    std::int64_t tenths = 0; // the seconds, in tenths
    std::int32_t number = 0;
    int question = 0;
    int first = 0;
    int second = 0;
    int answer = 0;
    int points = 0;
    char operation = '+';
    bool practice = false;
};

// One whole test or practice: its rows share the id, the time, the pupil,
// the words and the kind, and hold questions 1 to N once each (a test's N
// is 10, and its points add up to at most 100). The rows of a 1.2.0 test,
// which have no id, are a run of rows with rising question numbers. The
// views last until `each` returns.
struct history_test {
    std::string_view id; // empty for a 1.2.0 test
    std::string_view finished;
    history_time when;
    std::int32_t number = 0;
    std::string_view first_word; // as written: UTF-8, guarded (csv_word.h)
    std::string_view second_word;
    bool practice = false;
    int score = 0;                     // the sum of its points
    std::span<const history_row> rows; // by question
};

struct history_reading {
    failure failed;                  // why the file could not be read, or nothing
    bool missing = false;            // failed as there is no such file
    bool torn_tail = false;          // the file ends in a line without its line end, left out
    std::uint64_t left_out = 0;      // other lines that are no row, the header apart
    std::uint64_t broken_tests = 0;  // tests and practices with rows missing, doubled or not their own
    std::uint64_t broken_rows = 0;   // the rows of those
    std::uint64_t untimed_rows = 0;  // rows whose time can't be read
    std::uint64_t future_rows = 0;   // rows dated after `today`
};

// Hands every whole test and practice of the history file to `each`, in the
// order of the file, leaving out and counting what is not whole or not
// dated by `today` (a local day, history_time.h). What an append writes
// while the file is read is left out without a word: the file is read as
// far as it held whole appends when the reading began. With `only`, the
// history is read as if it held the rows of that pupil and no others: the
// others' lines are passed over unread, so that one pupil's reading is
// quick, and what is left out and counted is that pupil's alone.
history_reading read_history(const std::string& path, const std::function<void(const history_test&)>& each,
                             std::int64_t today, std::optional<std::int32_t> only = std::nullopt);

// True for the history's header line, in either form, also as a spreadsheet
// saves it again: a byte order mark, its names in quotes, LF alone.
bool is_history_header(std::string_view line);

// Why `path` may not be used as the history, or nothing: a history is
// empty, missing, or starts with its header, and is none of the record
// files under any name. A file that can't be opened is left to the
// history's readers and writers to say so.
std::string history_refusal(const std::string& path, const std::vector<std::string>& record_files);

// The local day of now.
std::int64_t today_local_day();

// The note on standard error for what a reading left out, if anything.
void note_left_out(const std::string& path, const history_reading& reading);
