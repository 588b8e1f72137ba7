#pragma once

#include <cstdint>

#include "history/history_reader.h"

// What a row holds of its own, beside the id, time, pupil, words and kind
// that it shares with the other rows of its test: a test's rows kept so
// take a part of the room.
struct own_fields {
    std::int64_t tenths = 0;
    int question = 0;
    int first = 0;
    int second = 0;
    int answer = 0;
    int points = 0;
    char operation = '+';
};

inline own_fields own_fields_of(const history_row& row)
{
    return {row.tenths, row.question, row.first, row.second, row.answer, row.points, row.operation};
}

// `row`, which holds what its test's rows share, given the fields of its own.
inline void put_own_fields(history_row& row, const own_fields& own)
{
    row.tenths = own.tenths;
    row.question = own.question;
    row.first = own.first;
    row.second = own.second;
    row.answer = own.answer;
    row.points = own.points;
    row.operation = own.operation;
}
