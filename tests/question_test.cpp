#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "quiz/question.h"

namespace {

// Every draw below starts from this seed, so a failure replays exactly.
constexpr unsigned seed = 20261222;

// A pair makes a question when the second operand is no larger than the
// first and their sum is at most 50; with operands below 50 that is the
// same as both the sum and the difference lying in 0..50.
bool fits(int first, int second)
{
    return second <= first && first + second <= 50;
}

TEST(acceptable_pair, edge_pairs)
{
    struct {
        int first, second;
        bool accepted;
    } cases[] = {{49, 1, true},  {25, 25, true},  {0, 0, true},
                 {49, 2, false}, {26, 25, false}, {10, 11, false}, {0, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ", " << c.second);
        EXPECT_EQ(acceptable_pair(c.first, c.second), c.accepted);
    }
}

TEST(acceptable_pair, takes_675_of_the_2500_pairs)
{
    int accepted = 0;
    for (int first = 0; first < 50; ++first)
        for (int second = 0; second < 50; ++second) {
            EXPECT_EQ(acceptable_pair(first, second), fits(first, second)) << first << ", " << second;
            accepted += acceptable_pair(first, second);
        }
    EXPECT_EQ(accepted, 675);
}

// Two tests started in the same second must ask the same questions, which
// holds only if every question takes its draws in one fixed order: two per
// pair tried, then one for the operator. Replaying the generator's raw
// values by that rule must give exactly what sjs gave.
TEST(sjs, takes_two_draws_per_pair_tried_then_one_for_the_operator)
{
    std::srand(seed);
    std::vector<int> raw(100000);
    for (int& value : raw)
        value = std::rand();

    std::srand(seed);
    std::size_t next = 0;
    for (int question = 0; question < 1000; ++question) {
        SCOPED_TRACE(question);
        while (next + 2 < raw.size() && !fits(raw[next] % 50, raw[next + 1] % 50))
            next += 2;
        ASSERT_LT(next + 2, raw.size());
        int first = -1, second = -1, operator_code = -1;
        sjs(first, second, operator_code);
        ASSERT_EQ(first, raw[next] % 50);
        ASSERT_EQ(second, raw[next + 1] % 50);
        ASSERT_EQ(operator_code, raw[next + 2] % 2);
        next += 3;
    }
}

TEST(sjs, asks_every_acceptable_pair_with_both_operators_and_nothing_else)
{
    std::srand(seed);
    std::set<std::pair<int, int>> pairs;
    int by_operator[2] = {0, 0};
    for (int question = 0; question < 20000; ++question) {
        int first = -1, second = -1, operator_code = -1;
        sjs(first, second, operator_code);
        ASSERT_TRUE(first >= 0 && first <= 49 && second >= 0 && second <= 25 && fits(first, second))
            << first << ", " << second;
        ASSERT_TRUE(operator_code == 0 || operator_code == 1) << operator_code;
        pairs.insert({first, second});
        ++by_operator[operator_code];
    }
    // All 675 pairs that fit, so none is left out by a too narrow test.
    EXPECT_EQ(pairs.size(), 675u);
    EXPECT_GT(by_operator[0], 9000);
    EXPECT_GT(by_operator[1], 9000);
}

} // namespace
