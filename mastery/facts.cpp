/*
 * Numbers the facts without gaps, so that other code can keep them in plain arrays, and sorts them
 * into kinds by their ones digits. fact_index and fact_at are inverses over one table,
 * pair_starts, built when compiling. An index of pair_count or more is the subtraction of the same
 * pair.
 */
#include "mastery/facts.h"

#include <array>

namespace {

constexpr int operand_limit = 50;

// Where each first operand's pairs start; the pairs of `first` have the
// second operands 0 to min(first, 50 - first).
constexpr std::array<int, operand_limit + 1> pair_starts = [] {
    std::array<int, operand_limit + 1> starts{};
    // 23 has 24 second operands, 0 to 23, while 30 has 21, 0 to 20, as the sum may not pass 50.
    for (int first = 0; first < operand_limit; ++first)
        starts[first + 1] = starts[first] + 1 + (first < operand_limit - first ? first : operand_limit - first);
    return starts;
}();
static_assert(pair_starts[operand_limit] == pair_count);

int largest_second(int first)
{
    return pair_starts[first + 1] - pair_starts[first] - 1;
}

} // namespace

int fact_index(int first, char operation, int second)
{
    // The first operand is checked before largest_second uses it as an index.
    if (first < 0 || first >= operand_limit || second < 0 || second > largest_second(first))
        return -1;
    if (operation != '+' && operation != '-')
        return -1;
    // The pairs of 3 start at 0 + 1 + 2 + 3 = 6, so 3+2 is 8 and 3-2 is 675 + 8 = 683.
    return (operation == '-' ? pair_count : 0) + pair_starts[first] + second;
}

fact fact_at(int index)
{
    const char operation = index >= pair_count ? '-' : '+';
    const int pair = index % pair_count;
    int first = 0;
    // Pair 8 stops at 3, as the pairs of 4 start at 10. The table's last entry is above any pair,
    // which ends the search.
    while (pair_starts[first + 1] <= pair)
        ++first;
    return {first, operation, pair - pair_starts[first]};
}

int answer_of(const fact& question)
{
    return question.operation == '+' ? question.first + question.second : question.first - question.second;
}

std::string fact_text(const fact& question)
{
    return std::to_string(question.first) + question.operation + std::to_string(question.second);
}

fact_kind kind_of(const fact& question)
{
    const int first_ones = question.first % 10;
    const int second_ones = question.second % 10;
    if (question.operation == '+')
        return first_ones + second_ones < 10 ? fact_kind::addition : fact_kind::addition_carrying;
    return first_ones >= second_ones ? fact_kind::subtraction : fact_kind::subtraction_borrowing;
}

fact_kind kind_of_fact(int index)
{
    // Filled at the first call; other threads that call meanwhile wait until it is done. The index
    // is not checked, so a -1 from fact_index must be turned away before.
    static const std::array<fact_kind, fact_count> kinds = [] {
        std::array<fact_kind, fact_count> all{};
        for (int each = 0; each < fact_count; ++each)
            all[static_cast<std::size_t>(each)] = kind_of(fact_at(each));
        return all;
    }();
    return kinds[static_cast<std::size_t>(index)];
}
