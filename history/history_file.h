#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "files/failure.h"
#include "quiz/question_result.h"

// The learning history: beside the record file, a CSV file (RFC 4180,
// UTF-8, CR LF) with a row for every question of every test and practice.
// Its last column, `test`, is the id that the rows of one test or practice
// share and no other's rows have. Version 1.2.0 wrote the rows without it.

inline constexpr std::string_view history_header =
    "finished,number,first_word,second_word,kind,question,first,operation,second,answer,try1,try2,try3,points,"
    "seconds,test\r\n";
inline constexpr std::string_view history_header_without_ids =
    "finished,number,first_word,second_word,kind,question,first,operation,second,answer,try1,try2,try3,points,"
    "seconds\r\n";

// An id for one test or practice that no other of any computer will have:
// the time, then 96 bits from the system's source of randomness. 32 hex
// digits.
std::string new_test_id();

// One test's or practice's questions, to be written as its rows.
struct history_entry {
    std::int32_t number = 0;
    std::string_view first_word;  // as the console delivered it, or UTF-8
    std::string_view second_word;
    bool practice = false;
    std::span<const question_result> questions;
};

// The rows of an entry finished at `when`, with its id, CR LF after each.
std::string history_rows(const history_entry& entry, std::time_t when, std::string_view id);

// Adds the rows at the end of the history file in one write, under the
// file's own lock with the record file's bounded wait, creating the file
// with its header when it is missing or empty. A file that ends in a piece
// of a line gets a line end first, so that no row joins it. Returns why
// the rows could not be written whole, when they could not; the file then
// holds just what it had.
failure append_history(const std::string& path, std::string_view rows);

// Writes the entry's rows, finished now. Returns false, after one line on
// standard error, when they could not be written.
bool keep_in_history(const std::string& path, const history_entry& entry);
