#pragma once

#include <string>

// A fact is a question as the test draws it, `first operation second`: a
// pair that the question generator accepts (first >= second, first +
// second <= 50) with either operation.

inline constexpr int pair_count = 675;
inline constexpr int fact_count = 2 * pair_count;

struct fact {
    int first = 0;
    char operation = '+';
    int second = 0;
};

// The fact's place, from 0 to fact_count - 1: the additions, then the
// subtractions, each by first operand and then second. -1 for a question
// the test never asks.
int fact_index(int first, char operation, int second);
fact fact_at(int index);

int answer_of(const fact& question);

// As a question reads without its `=`: 23-7.
std::string fact_text(const fact& question);

enum class fact_kind : unsigned char {
    addition,            // the ones digits add up to less than 10
    addition_carrying,   // they add up to 10 or more
    subtraction,         // the first's ones digit is not smaller than the second's
    subtraction_borrowing,
};
inline constexpr int kind_count = 4;

fact_kind kind_of(const fact& question);

// The kind of the fact at `index`, from a table made once.
fact_kind kind_of_fact(int index);
