#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "history/tests_by_pupil.h"

namespace {

struct seen_test {
    std::int32_t number;
    int score;
    std::int64_t tenths; // of its second row
};

// Tests of many pupils, more than a few batches of them, handed on to
// three parts: each pupil's tests all reach one part, in the order they
// were added, every test once, with its rows; all of it by the time
// finish returns.
TEST(history_tests_by_pupil, gives_each_pupils_tests_to_one_part_in_their_order)
{
    constexpr std::size_t parts = 3;
    constexpr int tests = 5000;
    constexpr int pupils = 37;
    std::vector<std::vector<seen_test>> seen(parts);
    tests_by_pupil handing(parts, [&seen](std::size_t part, const history_test& test) {
        seen[part].push_back({test.number, test.score, test.rows.size() > 1 ? test.rows[1].tenths : -1});
    });
    std::vector<history_row> rows(10);
    for (int i = 0; i < tests; ++i) {
        history_test test;
        test.number = i % pupils - 5; // a few of them below zero
        test.score = i;
        rows[1].tenths = i * 10 + 3;
        test.rows = rows;
        handing.add(test);
    }
    handing.finish();

    std::map<std::int32_t, std::size_t> part_of;
    std::map<std::int32_t, int> latest;
    std::set<int> scores;
    for (std::size_t part = 0; part < parts; ++part)
        for (const seen_test& test : seen[part]) {
            const auto [place, first] = part_of.try_emplace(test.number, part);
            EXPECT_EQ(place->second, part) << "pupil " << test.number << " in two parts";
            EXPECT_TRUE(first || latest[test.number] < test.score) << "pupil " << test.number << " out of order";
            latest[test.number] = test.score;
            EXPECT_EQ(test.tenths, test.score * 10 + 3);
            scores.insert(test.score);
        }
    EXPECT_EQ(scores.size(), static_cast<std::size_t>(tests));
    EXPECT_EQ(part_of.size(), static_cast<std::size_t>(pupils));
    std::set<std::size_t> parts_used;
    for (const auto& [number, part] : part_of)
        parts_used.insert(part);
    EXPECT_EQ(parts_used.size(), parts);
}

} // namespace
