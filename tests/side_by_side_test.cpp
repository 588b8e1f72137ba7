#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <span>
#include <thread>
#include <vector>

#include "files/side_by_side.h"

namespace {

constexpr std::size_t ahead = 3;

// Block i holds the bytes i, i + 1 and i + 2 (mod 256); the block after
// the last is empty.
void make_block(std::vector<unsigned char>& block, std::size_t i, std::size_t count)
{
    block.clear();
    if (i < count)
        for (std::size_t b = 0; b < 3; ++b)
            block.push_back(static_cast<unsigned char>(i + b));
}

bool is_block(std::span<const unsigned char> block, std::size_t i)
{
    return block.size() == 3 && block[0] == static_cast<unsigned char>(i)
           && block[2] == static_cast<unsigned char>(i + 2);
}

// The user is slow at first, so that a filler that ran ahead of its bound
// would be seen doing so.
TEST(fill_while_using, uses_every_block_once_in_its_order_with_a_few_filled_ahead)
{
    constexpr std::size_t count = 1000;
    std::size_t filled = 0;
    std::size_t most_ahead = 0;
    std::atomic<std::size_t> used{0};
    std::vector<std::size_t> out_of_order;
    fill_while_using(
        ahead,
        [&](std::vector<unsigned char>& block) {
            most_ahead = std::max(most_ahead, filled - used.load());
            make_block(block, filled++, count);
        },
        [&](std::span<const unsigned char> block) {
            if (used < 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!is_block(block, used))
                out_of_order.push_back(used);
            ++used;
            return true;
        });
    EXPECT_EQ(used, count);
    EXPECT_EQ(filled, count + 1);
    EXPECT_TRUE(out_of_order.empty()) << "first block out of its place: " << out_of_order.front();
    EXPECT_LE(most_ahead, ahead - 1) << "filled while no block was free";
    EXPECT_GE(most_ahead, 1u) << "never filled while one was in use";
}

// A user that stops (a write that failed) is given no block after it, and
// the filler stops too, short of the end.
TEST(fill_while_using, stops_both_once_the_user_says_so)
{
    constexpr std::size_t count = 1000;
    constexpr std::size_t stop_at = 5;
    std::atomic<std::size_t> filled{0};
    std::size_t used = 0;
    fill_while_using(
        ahead, [&](std::vector<unsigned char>& block) { make_block(block, filled++, count); },
        [&](std::span<const unsigned char> block) {
            EXPECT_TRUE(is_block(block, used));
            return ++used < stop_at;
        });
    EXPECT_EQ(used, stop_at);
    EXPECT_LE(filled, stop_at + ahead);
}

// A file with nothing in it: the first block is the last.
TEST(fill_while_using, uses_nothing_when_the_first_block_is_empty)
{
    std::size_t used = 0;
    fill_while_using(
        ahead, [](std::vector<unsigned char>& block) { block.clear(); },
        [&](std::span<const unsigned char>) { return ++used != 0; });
    EXPECT_EQ(used, 0u);
}

// Every step of a round ends before any of the next begins, as the
// history's reader needs of its rounds: each worker writes its round into
// its own slot of two, a round's slot, and reads the others' slots of the
// round before, which must hold it still; one slow worker a round would
// be overtaken otherwise. The rounds stop at the one `last` says.
TEST(in_rounds, ends_every_step_of_a_round_before_the_next_and_stops_at_the_last)
{
    constexpr std::size_t workers = 5;
    constexpr std::size_t rounds = 200;
    std::vector<std::array<std::size_t, 2>> slots(workers, {rounds, rounds});
    std::vector<std::size_t> steps(workers, 0);
    std::vector<std::size_t> overtaken(workers, 0);
    std::vector<std::size_t> asked;
    in_rounds(
        workers,
        [&](std::size_t worker, std::size_t round) {
            if (worker == round % workers)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            for (std::size_t other = 0; other < workers; ++other)
                if (round > 0 && slots[other][(round + 1) % 2] != round - 1)
                    ++overtaken[worker];
            slots[worker][round % 2] = round;
            ++steps[worker];
        },
        [&](std::size_t round) {
            asked.push_back(round);
            return round == rounds - 1;
        });
    for (std::size_t worker = 0; worker < workers; ++worker) {
        EXPECT_EQ(steps[worker], rounds) << "worker " << worker;
        EXPECT_EQ(overtaken[worker], 0u) << "worker " << worker;
    }
    ASSERT_EQ(asked.size(), rounds);
    for (std::size_t round = 0; round < rounds; ++round)
        EXPECT_EQ(asked[round], round);
}

// One worker is the caller alone.
TEST(in_rounds, runs_one_worker_on_the_callers_thread)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::size_t steps = 0;
    in_rounds(
        1,
        [&](std::size_t worker, std::size_t) {
            EXPECT_EQ(worker, 0u);
            EXPECT_EQ(std::this_thread::get_id(), caller);
            ++steps;
        },
        [](std::size_t round) { return round == 2; });
    EXPECT_EQ(steps, 3u);
}

} // namespace
