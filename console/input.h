#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Readers with the rules of the formatted reads "%d" and "%s": leading
// whitespace, newlines too, is skipped, and whatever follows the item on
// its line stays in the input for the next read. Every read flushes
// standard output first, so a prompt is on the screen before the wait.

enum class read_status {
    ok,
    not_a_number, // nothing was taken but the sign, if any
    out_of_range, // all digits were taken, but they don't fit 32 bits
    too_long,     // the whole word was taken, but it is over the limit
    end_of_input,
};

struct number_read {
    read_status status;
    std::int32_t value; // meaningful only when status is ok
};

struct word_read {
    read_status status;
    std::string text; // at most the limit's bytes; empty at end of input
};

number_read read_number(std::FILE* in = stdin);

// The bytes a number's read keeps of what it took after the whitespace,
// and of a word's rest on a dropped line.
inline constexpr std::size_t taken_max = 99;

// The same read, keeping in `taken` the bytes it took after the
// whitespace: the number as typed, or the sign alone of one that is none.
number_read read_number(std::string& taken, std::FILE* in = stdin);

// Takes a whole word from the input, however long, but keeps no more than
// `limit` bytes of it, so that a huge word costs no memory.
word_read read_word(std::size_t limit, std::FILE* in = stdin);

// Throws away the rest of the current line, its newline included.
void drop_line(std::FILE* in = stdin);

// Throws away the rest of the current line as drop_line does, and returns
// its bytes up to the first whitespace.
std::string drop_line_keeping_word(std::FILE* in = stdin);

// Throws away the rest of the current line, unless what follows on it,
// after blanks, starts another number (digits, or a sign and digits):
// numbers typed ahead stay for the reads to come.
void drop_line_unless_number(std::FILE* in = stdin);

// One try at a question: one line, one answer. A number, in or out of
// range, and the rest of its line unless that starts another number; or
// the line of what is no number, whose first word is added to `taken`.
number_read read_answer(std::string& taken, std::FILE* in = stdin);

// A number that is alone on its line, blanks aside: the whole line is
// taken, and a line that holds anything else is not_a_number.
number_read read_number_alone(std::FILE* in = stdin);

// The readers of every screen but the menu: there the end of standard
// input is the user's way out, and ends the program with exit status 0.
// Whatever they return is never end_of_input.
number_read read_number_or_leave(std::string* taken = nullptr);
number_read read_answer_or_leave(std::string& taken);
number_read read_number_alone_or_leave();
word_read read_word_or_leave(std::size_t limit);
