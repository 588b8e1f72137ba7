#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/driver.h"
#include "support/lock_holder.h"
#include "support/pupil.h"
#include "support/records.h"
#include "support/texts.h"

// A class that finishes its tests while another program keeps the record
// file's lock: every record stands at a multiple of 208 bytes, and every
// pupil's record is found.

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int class_size = 16;

const std::vector<stored_record> earlier = {{"first", 1, 100, "kept"}, {"second", 2, 0, "kept"}};

std::vector<plan> class_plans()
{
    std::vector<plan> plans;
    for (int i = 0; i < class_size; ++i)
        plans.push_back({{0, 1, 0, 2, 0, 0, 3, 0, 1, 0}, "pupil" + std::to_string(i), 5000 + i, "4b"});
    return plans;
}

// Each pupil takes one test in a program of its own, all at once; gives
// what each program wrote after its test, or what went wrong.
std::vector<std::string> take_tests_at_once(const fs::path& folder, const std::vector<plan>& plans)
{
    std::vector<std::string> ends(plans.size());
    std::vector<std::thread> pupils;
    for (std::size_t i = 0; i < plans.size(); ++i)
        pupils.emplace_back([&, i] {
            try {
                program run(folder);
                pupil p(run);
                p.take_test(plans[i], information_step);
                const std::size_t asked = run.output().size();
                // The append waits 5 s for the lock, and about 1 s more
                // for a piece at the end to become whole.
                if (!run.wait_for("choose(0-4):", 20s))
                    throw std::runtime_error("no menu after the test: " + run.output_since(asked));
                ends[i] = run.output_since(asked);
                run.send("0\n");
                run.close_input();
                exit_result ended = run.wait_exit(5s);
                if (!exited_cleanly(ended))
                    ends[i] = describe(ended);
            } catch (const std::exception& error) {
                ends[i] = error.what();
            }
        });
    for (std::thread& p : pupils)
        p.join();
    return ends;
}

// The search finds each pupil's record by its number.
void expect_found_by_the_search(const fs::path& folder, const std::vector<plan>& plans)
{
    for (const plan& who : plans) {
        const stored_record record = record_of(who);
        transcript found = run_piped(folder, "4\n" + std::to_string(who.number) + "\ny\n0\n", 10s);
        EXPECT_TRUE(exited_cleanly(found.exit)) << describe(found.exit);
        EXPECT_NE(found.out.find(record.text1 + "\t" + std::to_string(record.number) + "\t" + record.text2 + "\t"
                                 + std::to_string(record.score)),
                  std::string::npos)
            << who.text1 << " not found";
    }
}

// A file that ends in a piece of a record, a reader's lock never given
// back, and 16 pupils finishing at once: after the wait each padded from
// a size read before its own write, and 9 or 10 of the 16 records stood
// off their places. Without the lock nobody may pad, so the records are
// kept aside, and the import adds them once the lock is free.
TEST(class_while_the_lock_is_held, file_ending_in_a_piece_keeps_every_record_aside)
{
    scratch_dir folder;
    const std::string piece = "12345";
    const std::string before = file_of(earlier) + piece;
    folder.write("date.txt", before);
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                       | fs::perms::others_read | fs::perms::others_exec);
    const std::vector<plan> plans = class_plans();
    {
        lock_holder holder(folder / "date.txt", "-s");
        const auto give_up = std::chrono::steady_clock::now() + 5s;
        while (!locked_by_another(folder / "date.txt") && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(locked_by_another(folder / "date.txt")) << "flock never took the lock";
        const std::vector<std::string> ends = take_tests_at_once(folder.path(), plans);
        const std::string kept_line =
            console("can not write！\n") + "the record is kept in date.txt.kept; sumdrill --import=date.txt.kept adds it to date.txt\n";
        for (std::size_t i = 0; i < ends.size(); ++i)
            EXPECT_EQ(ends[i].substr(0, kept_line.size()), kept_line) << "pupil " << i << ": " << ends[i];
        EXPECT_EQ(folder.read("date.txt"), before);
    }

    launch_options importing;
    importing.arguments = {"--import=date.txt.kept"};
    transcript imported = run_piped(folder.path(), "", 20s, importing);
    EXPECT_TRUE(exited_cleanly(imported.exit)) << describe(imported.exit) << imported.err;
    EXPECT_EQ(imported.out, "16 records added to date.txt\n");
    const std::string after = folder.read("date.txt");
    ASSERT_EQ(after.substr(0, before.size()), before);
    std::optional<std::vector<stored_record>> added = parse_records(after.substr(file_of(earlier).size() + record_length));
    ASSERT_TRUE(added) << "not whole records: " << after.size() << " bytes";
    std::vector<stored_record> wanted;
    for (const plan& who : plans)
        wanted.push_back(record_of(who));
    std::ranges::sort(*added, {}, &stored_record::number);
    EXPECT_EQ(*added, wanted);
    expect_found_by_the_search(folder.path(), plans);
}

// An import that keeps the lock for longer than the wait (here: stopped
// in the middle of its writes) while a class finishes: the pupils' records
// stand between the import's writes, each in its place, and the import's
// records are all there once, in their order.
TEST(class_while_the_lock_is_held, by_an_import_the_records_stand_between_its_writes)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir top;
    constexpr int old_count = 300000;
    std::vector<stored_record> old_records;
    for (int i = 0; i < old_count; ++i)
        old_records.push_back({"old" + std::to_string(i), 100000 + i, i % 101, "7c"});
    const std::string old_bytes = file_of(old_records);
    top.write("old.txt", text_mode(old_bytes));
    fs::create_directory(top / "class");
    const fs::path folder = top / "class";
    const std::string before = file_of(earlier);
    top.write("class/date.txt", before);
    const std::vector<plan> plans = class_plans();

    launch_options importing;
    importing.arguments = {"--import=../old.txt"};
    program import(folder, importing);
    // Caught between two of its writes, and stopped there with the lock.
    std::uintmax_t seen = before.size();
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (seen == before.size() && std::chrono::steady_clock::now() < give_up) {
        std::error_code ignored;
        seen = fs::file_size(folder / "date.txt", ignored);
    }
    kill(import.pid(), SIGSTOP);
    const std::uintmax_t stopped_at = fs::file_size(folder / "date.txt");
    ASSERT_GT(stopped_at, before.size()) << "the import wrote nothing";
    ASSERT_LT(stopped_at, before.size() + old_bytes.size()) << "the import was not seen between its writes";

    const std::vector<std::string> ends = take_tests_at_once(folder, plans);
    for (std::size_t i = 0; i < ends.size(); ++i)
        EXPECT_EQ(ends[i].substr(0, 1), "\n") << "pupil " << i << ": " << ends[i];
    kill(import.pid(), SIGCONT);
    exit_result ended = import.wait_exit(60s);
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended) << import.errors();
    EXPECT_EQ(import.output(), std::to_string(old_count) + " records added to date.txt\n");

    const std::string after = top.read("class/date.txt");
    std::optional<std::vector<stored_record>> records = parse_records(after);
    ASSERT_TRUE(records) << "not whole records: " << after.size() << " bytes";
    std::vector<stored_record> pupils_records;
    std::vector<stored_record> others;
    for (const stored_record& record : *records)
        (record.number >= 5000 && record.number < 5000 + class_size ? pupils_records : others).push_back(record);
    std::vector<stored_record> wanted = earlier;
    wanted.insert(wanted.end(), old_records.begin(), old_records.end());
    EXPECT_TRUE(others == wanted) << "the import's records are not the old file's, each once, in order";
    std::vector<stored_record> pupils_wanted;
    for (const plan& who : plans)
        pupils_wanted.push_back(record_of(who));
    std::ranges::sort(pupils_records, {}, &stored_record::number);
    EXPECT_EQ(pupils_records, pupils_wanted);
    expect_found_by_the_search(folder, plans);
}

// Whether a piece at the end of the file is a record being written is told
// by the record file's lock, which an append holds from its write to its
// close: while another program holds it so, the piece is that write, and
// the export and the report say nothing of it; when nobody holds it, or a
// reader holds it shared, the piece stays, and they say so. A look at the
// lock, not a wait: before, they waited 10 ms and looked at the size again.
TEST(piece_at_the_end, is_told_by_the_lock)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const struct {
        const char* name;
        const char* holder; // flock's mode, or none
        bool noted;
    } cases[] = {
        {"nobody holds the lock", nullptr, true},
        {"a reader holds it shared", "-s", true},
        {"an append holds it", "-x", false},
    };
    const std::string note = "sumdrill: date.txt: the last 5 bytes are less than a record and were left out\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir folder;
        folder.write("date.txt", file_of(earlier) + "12345");
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        std::optional<lock_holder> holder;
        if (c.holder) {
            holder.emplace(folder / "date.txt", c.holder);
            const auto give_up = std::chrono::steady_clock::now() + 5s;
            while (!locked_by_another(folder / "date.txt") && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(locked_by_another(folder / "date.txt")) << "flock never took the lock";
        }
        for (const char* output : {"--export", "--report"}) {
            SCOPED_TRACE(output);
            launch_options options;
            options.arguments = {output};
            transcript run = run_piped(folder.path(), "", 10s, options);
            EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
            EXPECT_EQ(run.err, c.noted ? note : "");
            EXPECT_NE(run.out.find("second"), std::string::npos) << run.out;
        }
    }
}

} // namespace
