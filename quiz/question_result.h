#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What one question of a test or a practice came to, for the history.

// One try as the test read it: a number, or the word typed where none was
// (as the console delivered its bytes).
struct answer_try {
    std::optional<std::int32_t> number;
    std::string word;
};

struct question_result {
    int first = 0;
    char operation = '+'; // '+' or '-'
    int second = 0;
    int answer = 0;
    std::vector<answer_try> tries; // one to three, in the order typed
    int points = 0;
    double seconds = 0; // from the question shown to its last try
};

inline constexpr int question_tries = 3;

// The points of a question answered right after `wrong` wrong tries;
// question_tries wrong tries earn none.
constexpr int points_after(int wrong)
{
    constexpr int points_by_wrong_answers[question_tries + 1] = {10, 7, 5, 0};
    return points_by_wrong_answers[wrong];
}

// Right at the first try.
inline bool right_at_once(const question_result& result)
{
    return result.points == points_after(0);
}
