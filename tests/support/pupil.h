#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/driver.h"

// A scripted pupil: takes the ten-question test through the real program's
// dialogue, reading each question from the output and answering it to a
// plan, so that the total and the record it leaves are known beforehand.
struct pupil {
    // Wrong answers given before the right one, question by question; 3
    // means the question is never answered right.
    std::array<int, 10> wrong{};
    std::string text1;
    std::int32_t number = 0;
    std::string text2;
};

// The total the plan earns: 10, 7, 5 or no points a question.
int planned_total(const pupil& who);

// A record as it stands in the file: the two words up to their zero bytes.
struct stored_record {
    std::string text1;
    std::int32_t number = 0;
    std::int32_t score = 0;
    std::string text2;

    bool operator==(const stored_record&) const = default;
};

stored_record record_of(const pupil& who);
std::string describe(const stored_record& record);
void PrintTo(const stored_record& record, std::ostream* out);

// The bytes of a record file with these records, with junk after each
// word's zero byte, which readers must ignore and writers must keep.
std::string file_of(const std::vector<stored_record>& records);

// Splits the contents of a record file into records. Nothing when it is
// not a whole number of 208-byte records, each word ended by a zero byte.
std::optional<std::vector<stored_record>> parse_records(const std::string& file);

// The steps of one test, each one write to the program: the menu choice
// (step 0), the answers to questions 1 to 10 (steps 1 to 10), the student
// information (step 11).
inline constexpr int information_step = 11;
inline constexpr int whole_test = information_step + 1;

// Takes one test as `who`, from the menu prompt to the next menu prompt,
// and checks the total shown. With `last_step` below whole_test it returns
// right after sending that step. Returns what went wrong, with the output
// seen, or nothing.
std::optional<std::string> take_test(program& run, const pupil& who, int last_step = whole_test);
