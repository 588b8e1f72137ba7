/*
 * Picks operands by rejection: 30 and 25 are both drawn again for their sum of 55, even though the
 * operator, drawn last, might have been minus.
 */
#include "quiz/question.h"

#include <cstdlib>

namespace {

constexpr int operand_span = 50;
constexpr int answer_max = 50;

bool in_range(int answer)
{
    return answer >= 0 && answer <= answer_max;
}

} // namespace

bool acceptable_pair(int first, int second)
{
    return in_range(first + second) && in_range(first - second);
}

void sjs(int& first, int& second, int& operator_code)
{
    do {
        first = std::rand() % operand_span;
        second = std::rand() % operand_span;
    } while (!acceptable_pair(first, second));
    operator_code = std::rand() % 2;
}
