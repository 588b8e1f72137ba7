#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"

// The program killed outright, at any moment of a test: the record file
// is still a whole number of records, each exactly as a pupil finished it,
// and every record it held before is still there, byte for byte.

namespace {

using namespace std::chrono_literals;

// SUMDRILL_KILL_SEED picks another seed, to run other moments.
constexpr std::uint32_t default_seed = 20261222;
constexpr int kill_runs = 300;

std::uint32_t seed()
{
    const char* chosen = std::getenv("SUMDRILL_KILL_SEED");
    return chosen ? static_cast<std::uint32_t>(std::strtoul(chosen, nullptr, 10)) : default_seed;
}

// Words of every kind a record holds: plain, multi-byte, the longest.
const std::string second_words[] = {"grade3", "\xe4\xb8\x89\xe5\xb9\xb4\xe7\xba\xa7", std::string(99, 'k'), "y"};

TEST(killed_at_random, record_file_stays_whole_and_keeps_every_record)
{
    const std::uint32_t used_seed = seed();
    SCOPED_TRACE("seed " + std::to_string(used_seed) + " (SUMDRILL_KILL_SEED)");
    std::mt19937 random(used_seed);
    auto chance = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };

    scratch_dir folder;
    folder.write("date.txt", file_of({{"first", 1, 100, "kept"}, {"second", 2, 0, "kept"}}));
    int kept_in_flight = 0;
    int lost_in_flight = 0;

    for (int run = 0; run < kill_runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const int tests = chance(1, 3);
        const int killed_test = chance(0, tests - 1);
        // Half of the kills come around the append, the rest anywhere.
        const int killed_step = chance(0, 1) ? information_step : chance(0, information_step);
        // Some kills follow the last write at once, others after a while.
        const auto delay = std::chrono::microseconds(chance(0, 2) == 0 ? 0 : chance(1, 1000));
        // On an idle machine the program may take the student information
        // and write its record sooner than any kill can follow the write.
        // Half of the kills around the append stop the program before the
        // information is typed: without a delay it is killed still
        // stopped, the information unread; with one, the delay counts from
        // its going on.
        const bool stopped_first = killed_step == information_step && chance(0, 1);
        std::vector<plan> plans;
        for (int test = 0; test < tests; ++test) {
            const int word = chance(0, static_cast<int>(std::size(second_words)) - 1);
            plans.push_back(random_plan(random, "r" + std::to_string(run) + "t" + std::to_string(test),
                                        run * 10 + test, second_words[static_cast<std::size_t>(word)]));
        }

        const std::string before = folder.read("date.txt");
        {
            program sumdrill(folder.path());
            pupil p(sumdrill);
            // Caught here, where the traces name the seed and the run.
            try {
                for (int test = 0; test < killed_test; ++test)
                    p.take_test(plans[static_cast<std::size_t>(test)]);
                const plan& killed = plans[static_cast<std::size_t>(killed_test)];
                if (stopped_first) {
                    p.take_test(killed, information_step - 1);
                    p.see_total(rank_of(planned_total(killed)));
                    kill(sumdrill.pid(), SIGSTOP);
                    p.type(typed_information(killed));
                    if (delay.count() > 0)
                        kill(sumdrill.pid(), SIGCONT);
                } else {
                    p.take_test(killed, killed_step);
                }
            } catch (const std::exception& error) {
                FAIL() << error.what();
            }
            if (delay.count() > 0)
                std::this_thread::sleep_for(delay);
            kill(sumdrill.pid(), SIGKILL);
            exit_result ended = sumdrill.wait_exit(5s);
            ASSERT_FALSE(ended.exited) << describe(ended);
            ASSERT_EQ(ended.code, SIGKILL) << describe(ended);
        }

        const std::string after = folder.read("date.txt");
        ASSERT_EQ(after.substr(0, before.size()), before) << "an earlier record changed";
        std::optional<std::vector<stored_record>> added = parse_records(after.substr(before.size()));
        ASSERT_TRUE(added) << "not whole records: " << after.size() << " bytes";
        std::vector<stored_record> finished;
        for (int test = 0; test < killed_test; ++test)
            finished.push_back(record_of(plans[static_cast<std::size_t>(test)]));
        if (*added == finished) {
            lost_in_flight += killed_step == information_step;
            continue;
        }
        // Only a test whose student information was sent may have got its
        // record in before the kill.
        ASSERT_EQ(killed_step, information_step) << "a record from an unfinished test";
        finished.push_back(record_of(plans[static_cast<std::size_t>(killed_test)]));
        ASSERT_EQ(*added, finished);
        ++kept_in_flight;
    }

    ASSERT_TRUE(parse_records(folder.read("date.txt")));
    // Both windows around the append must have been hit, or the runs
    // showed only half of what they are for.
    EXPECT_GT(kept_in_flight, 0) << "no kill fell after the record was written";
    EXPECT_GT(lost_in_flight, 0) << "no kill fell between the student information and the record";
    std::cout << kill_runs << " runs killed (seed " << used_seed << "); killed after the student information: "
              << kept_in_flight << " with the record written, " << lost_in_flight << " before it\n";
}

} // namespace
