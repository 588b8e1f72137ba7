#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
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
// is still a whole number of records, each exactly as a pupil finished it
// (but for a piece of the one being written, when the kill falls inside
// its write), and every record it held before is still there, byte for
// byte.

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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
    int pieces_in_flight = 0;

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
        std::string appended = after.substr(before.size());
        // A piece that an earlier kill left is padded with zero bytes by the
        // next append, so that its record stands in its place.
        const std::size_t padding = (record_length - before.size() % record_length) % record_length;
        if (!appended.empty()) {
            ASSERT_EQ(appended.substr(0, padding), std::string(std::min(padding, appended.size()), '\0'))
                << "a piece not padded";
            appended.erase(0, padding);
        }
        // Killed inside the write of a record that crosses a page of the
        // cache, the system may have written its first page only: a piece
        // of the killed test's record, and nothing else, is left.
        const std::string piece = appended.substr(appended.size() - appended.size() % record_length);
        appended.resize(appended.size() - piece.size());
        std::optional<std::vector<stored_record>> added = parse_records(appended);
        ASSERT_TRUE(added) << "not whole records: " << after.size() << " bytes";
        std::vector<stored_record> finished;
        for (int test = 0; test < killed_test; ++test)
            finished.push_back(record_of(plans[static_cast<std::size_t>(test)]));
        if (!piece.empty()) {
            ASSERT_EQ(killed_step, information_step) << "a piece from an unfinished test";
            ASSERT_EQ(*added, finished);
            const std::string killed_record = file_of({record_of(plans[static_cast<std::size_t>(killed_test)])});
            ASSERT_EQ(piece, killed_record.substr(0, piece.size())) << "a piece of no record of this run";
            ++pieces_in_flight;
            continue;
        }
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

    const std::string last = folder.read("date.txt");
    ASSERT_TRUE(parse_records(last.substr(0, last.size() - last.size() % record_length)));
    // Both windows around the append must have been hit, or the runs
    // showed only half of what they are for.
    EXPECT_GT(kept_in_flight, 0) << "no kill fell after the record was written";
    EXPECT_GT(lost_in_flight, 0) << "no kill fell between the student information and the record";
    std::cout << kill_runs << " runs killed (seed " << used_seed << "); killed after the student information: "
              << kept_in_flight << " with the record written, " << lost_in_flight << " before it, "
              << pieces_in_flight << " in its write\n";
}

// Whether a pupil takes a test between the kill and the run again.
enum class between { nothing, a_test };

// The records of `after` without `pupils` (each once, wherever it stands);
// nothing when one is missing or the rest are no whole records.
std::optional<std::vector<stored_record>> without(const std::string& after, const stored_record& pupils)
{
    std::optional<std::vector<stored_record>> records = parse_records(after);
    if (!records)
        return std::nullopt;
    const auto found = std::ranges::find(*records, pupils);
    if (found == records->end())
        return std::nullopt;
    records->erase(found);
    return records;
}

// An import killed at any moment, then run again, as the manual advises:
// it left 315 records and a piece of one, and the second run added those
// 315 again. With a pupil's test between, the test padded the piece into a
// record that nobody wrote; now it cuts it back, and its record stands
// among the import's.
// The old file of the import, the record file it goes into, and what that
// holds once every old record is in.
struct import_files {
    static constexpr int old_count = 150000;
    std::string old_bytes;
    std::string earlier;             // the record file before the import
    std::vector<stored_record> every; // after it, without the pupil's
    stored_record pupils = {"Li", 300, 100, "Wei"};
};

import_files make_import_files()
{
    // Enough records that the import writes for a while, numbers whose
    // bytes hold 0A, which the old program wrote as 0D 0A.
    std::vector<stored_record> old_records;
    for (int i = 0; i < import_files::old_count; ++i)
        old_records.push_back({"old" + std::to_string(i), i * 7, i % 101, "class" + std::to_string(i % 9)});
    const std::vector<stored_record> earlier_records = {{"first", 1, 100, "kept"}, {"second", 2, 0, "kept"}};
    import_files files{file_of(old_records), file_of(earlier_records), earlier_records};
    files.every.insert(files.every.end(), old_records.begin(), old_records.end());
    return files;
}

// The import run again after a kill that left `left` bytes in the record
// file, and what it added: every old record once, in its order, after
// the records before; the pupil's among them, and no record that nobody
// wrote.
void run_again_and_check(const scratch_dir& top, const launch_options& importing, const import_files& files,
                         std::uintmax_t left, between meanwhile)
{
    const fs::path folder = top / "class";
    transcript again = run_piped(folder, "", 60s, importing);
    ASSERT_TRUE(exited_cleanly(again.exit)) << describe(again.exit) << again.err;
    // What the second run says adds up to the old file's records.
    unsigned long long added = 0;
    unsigned long long present = 0;
    ASSERT_EQ(std::sscanf(again.out.c_str(), "%llu record", &added), 1) << again.out;
    if (const std::size_t line = again.out.find('\n'); line + 1 < again.out.size()) {
        ASSERT_EQ(std::sscanf(again.out.c_str() + line + 1, "%llu record", &present), 1) << again.out;
    }
    EXPECT_EQ(added + present, static_cast<unsigned long long>(import_files::old_count)) << again.out;
    if (left >= files.earlier.size() + record_length) {
        EXPECT_GT(present, 0u) << again.out;
    }
    const std::string after = top.read("class/date.txt");
    if (meanwhile == between::nothing) {
        ASSERT_EQ(after.size(), files.earlier.size() + files.old_bytes.size()) << "records missing or twice";
        EXPECT_TRUE(after == files.earlier + files.old_bytes) << "the records are not the old file's, each once";
    } else {
        ASSERT_EQ(after.size(), files.earlier.size() + files.old_bytes.size() + record_length)
            << "records missing, twice, or one nobody wrote";
        EXPECT_EQ(without(after, files.pupils), files.every) << "the records are not the old file's, each once";
    }
    EXPECT_FALSE(fs::exists(folder / "date.txt.importing"));
}

// What the kills left, over the runs.
struct kill_counts {
    int in_the_write = 0;
    int before_the_write = 0;
    int pieces = 0;
};

// Returns once the record file at `path` holds more than `earlier` bytes,
// or at the latest after 60 s: the import is then in its write, unless it
// has just ended it.
void until_it_grows(const fs::path& path, std::uintmax_t earlier)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code missing;
        const std::uintmax_t size = fs::file_size(path, missing);
        if (!missing && size > earlier)
            return;
        std::this_thread::sleep_for(50us);
    }
}

// One run: the import killed `moment` after its start (or, without one, as
// soon as its records start to arrive), maybe a pupil's test, and the
// import run again unless it said it had added the records.
void kill_once(const scratch_dir& top, const launch_options& importing, const import_files& files,
               std::optional<std::chrono::microseconds> moment, between meanwhile, kill_counts& counts)
{
    const fs::path folder = top / "class";
    fs::remove_all(folder);
    fs::create_directory(folder);
    top.write("class/date.txt", files.earlier);
    bool told = false; // the import said it added the records: no one runs it again
    {
        program sumdrill(folder, importing);
        if (moment)
            std::this_thread::sleep_for(*moment);
        else
            until_it_grows(folder / "date.txt", files.earlier.size());
        kill(sumdrill.pid(), SIGKILL);
        (void)sumdrill.wait_exit(20s);
        told = sumdrill.output().find(" added to ") != std::string::npos;
    }
    const std::uintmax_t left = fs::file_size(folder / "date.txt");
    const bool partly = left > files.earlier.size() && left < files.earlier.size() + files.old_bytes.size();
    counts.in_the_write += partly;
    counts.before_the_write += left == files.earlier.size();
    counts.pieces += left % record_length != 0;
    if (meanwhile == between::a_test) {
        program run(folder);
        pupil p(run);
        p.take_test("1111111111", "SMART", "Li 300 Wei\n");
        ASSERT_TRUE(exited_cleanly(p.quit()));
        ASSERT_EQ(run.output(), p.expected());
    }
    if (!told) {
        run_again_and_check(top, importing, files, left, meanwhile);
    } else if (meanwhile == between::nothing) {
        EXPECT_TRUE(top.read("class/date.txt") == files.earlier + files.old_bytes);
    } else {
        EXPECT_EQ(without(top.read("class/date.txt"), files.pupils), files.every);
    }
}

void kill_an_import_and_run_it_again(between meanwhile)
{
    const std::uint32_t used_seed = seed();
    SCOPED_TRACE("seed " + std::to_string(used_seed) + " (SUMDRILL_KILL_SEED)");
    std::mt19937 random(used_seed);
    const import_files files = make_import_files();

    launch_options importing;
    importing.arguments = {"--import=../old.txt"};
    scratch_dir top;
    top.write("old.txt", text_mode(files.old_bytes));
    const fs::path folder = top / "class";

    // The kills fall anywhere in a whole import's time, and a little after.
    fs::create_directory(folder);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(exited_cleanly(run_piped(folder, "", 60s, importing).exit));
    const auto whole_import = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    constexpr int kills = 16;
    kill_counts counts;
    for (int run = 0; run < kills && !testing::Test::HasFatalFailure(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const auto moment = std::chrono::microseconds(
            std::uniform_int_distribution<std::int64_t>(0, whole_import.count() * 11 / 10)(random));
        kill_once(top, importing, files, moment, meanwhile, counts);
    }
    // A loaded machine may stretch the import measured, or those killed, so
    // that no moment fell in the write: then kills follow its first records.
    int extra_kills = 0;
    for (; counts.in_the_write == 0 && extra_kills < 8 && !testing::Test::HasFatalFailure(); ++extra_kills) {
        SCOPED_TRACE("run " + std::to_string(kills + extra_kills) + ", killed as its records arrive");
        kill_once(top, importing, files, std::nullopt, meanwhile, counts);
    }
    if (testing::Test::HasFatalFailure())
        return;
    EXPECT_GT(counts.in_the_write, 0) << "no kill fell in the write";
    std::cout << kills + extra_kills << " imports of " << import_files::old_count << " records killed (seed "
              << used_seed << ", a whole import " << whole_import.count() / 1000 << " ms, " << extra_kills
              << " as its records arrived): " << counts.in_the_write
              << " in the write, " << counts.before_the_write << " before it, " << counts.pieces
              << " leaving a piece\n";
}

TEST(killed_at_random, import_run_again_adds_each_old_record_once)
{
    SKIP_UNLESS_NATIVE_PROGRAM(); // kills at moments of the native program's own pace
    kill_an_import_and_run_it_again(between::nothing);
}

TEST(killed_at_random, import_run_again_after_a_test_adds_each_old_record_once_and_no_other)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    kill_an_import_and_run_it_again(between::a_test);
}

} // namespace
