#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "fault_fixture.h"
#include "support/cases.h"
#include "support/lock_holder.h"
#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"
#include "support/texts.h"

// Faults of the append: a record that the file size limit lets in only in
// part or not at all, and a record file's lock that another program holds
// for a moment or never gives back. No record that the file held is lost,
// and none is left in part.

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;

namespace fs = std::filesystem;

// True once the program waits in the system call `number`, within 5 s.
bool waits_in(program& run, long number)
{
    const std::string calls = "/proc/" + std::to_string(run.pid()) + "/syscall";
    return run.pump_until([&] {
        std::ifstream now(calls);
        long call = -1;
        return now >> call && call == number;
    });
}

enum class outcome { appended, refused, ended_by_limit_signal };

struct short_append {
    const char* name;
    bool records_before;
    rlim_t room; // bytes the file may still grow by
    bool ignore_limit_signal;
    outcome expected;
};

class append_falls_short : public testing::TestWithParam<short_append> {};

TEST_P(append_falls_short, says_so_and_keeps_the_file_as_it_was)
{
    const short_append& c = GetParam();
    scratch_dir folder;
    const std::string before = c.records_before ? file_of(earlier) : "";
    folder.write("date.txt", before);

    program run(folder.path(), file_size_limit(before.size() + c.room, c.ignore_limit_signal));
    pupil p(run);
    p.take_test(zhao, information_step);

    if (c.expected == outcome::ended_by_limit_signal) {
        exit_result ended = run.wait_exit();
        EXPECT_FALSE(ended.exited);
        EXPECT_EQ(ended.code, SIGXFSZ) << describe(ended);
        EXPECT_EQ(folder.read("date.txt"), before);
        return;
    }

    exit_result ended = p.quit();
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    const std::string test_end = information_request();
    const std::string after_information = run.output().substr(run.output().rfind(test_end) + test_end.size());
    if (c.expected == outcome::refused) {
        EXPECT_EQ(after_information, console("can not write！\n") + "\n" + menu_screen());
        EXPECT_EQ(folder.read("date.txt"), before);
    } else {
        EXPECT_EQ(after_information, "\n" + menu_screen());
        EXPECT_EQ(folder.read("date.txt").substr(0, before.size()), before);
        EXPECT_EQ(parse_records(folder.read("date.txt")), earlier_and(record_of(zhao)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    file_size_limit, append_falls_short,
    testing::Values(
        short_append{"nothing_fits", true, 0, true, outcome::refused},
        // The piece that did fit is cut back off.
        short_append{"part_fits", true, 100, true, outcome::refused},
        short_append{"all_but_one_byte_fits", true, 207, true, outcome::refused},
        short_append{"nothing_fits_in_a_new_file", false, 0, true, outcome::refused},
        short_append{"record_just_fits", true, 208, true, outcome::appended},
        // Without SIGXFSZ ignored, a write with no room at all ends the
        // program there; one with some room comes back short, signal-free.
        short_append{"nothing_fits_and_the_signal_ends_it", true, 0, false, outcome::ended_by_limit_signal},
        short_append{"part_fits_without_the_signal_ignored", true, 100, false, outcome::refused}), case_name);

// A short append's piece stayed in the middle of the file when another
// program appended after it before it was cut back, and every later record
// stood off its place. Appends now hold the record file's lock from their
// write to their cut back, so no other append can come between.
TEST(append, waits_for_the_record_files_lock)
{
    scratch_dir folder;
    folder.write("date.txt", file_of(earlier));
    const int held = open((folder / "date.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    program run(folder.path());
    pupil p(run);
    p.take_test(zhao, information_step);
    ASSERT_TRUE(waits_in(run, SYS_flock)) << "the program never waited for the lock";
    EXPECT_EQ(folder.read("date.txt"), file_of(earlier));

    flock(held, LOCK_UN);
    close(held);
    exit_result ended = p.quit();
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(parse_records(folder.read("date.txt")), earlier_and(record_of(zhao)));
}

struct stuck_lock {
    const char* name;
    const char* mode; // flock's
    bool stopped;
};

class lock_never_given_back : public testing::TestWithParam<stuck_lock> {};

TEST_P(lock_never_given_back, append_waits_a_few_seconds_then_goes_on)
{
    const stuck_lock& c = GetParam();
    scratch_dir folder;
    folder.write("date.txt", file_of(earlier));
    fs::permissions(folder / "date.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                             | fs::perms::others_read);
    set_mode(folder.path(), private_folder);
    lock_holder holder(folder / "date.txt", c.mode);
    program run(folder.path());
    ASSERT_TRUE(run.pump_until([&] { return locked_by_another(folder / "date.txt"); })) << "flock never took the lock";
    if (c.stopped)
        holder.stop();

    pupil p(run);
    p.take_test(zhao, information_step);
    const auto sent = std::chrono::steady_clock::now();
    // The append's bound is 5 s; nothing here waits much longer.
    ASSERT_TRUE(run.wait_for("choose(0-4):", 8s)) << run.output();
    const auto waited = std::chrono::steady_clock::now() - sent;
    EXPECT_GE(waited, 4s);
    EXPECT_TRUE(locked_by_another(folder / "date.txt"));
    EXPECT_EQ(parse_records(folder.read("date.txt")), earlier_and(record_of(zhao)));
    run.send("0\n");
    run.close_input();
    exit_result ended = run.wait_exit(5s);
    EXPECT_TRUE(ended.exited && ended.code == 0) << describe(ended);
}

INSTANTIATE_TEST_SUITE_P(
    held, lock_never_given_back,
    testing::Values(stuck_lock{"shared_by_a_reader", "-s", false},
                    stuck_lock{"by_a_stopped_program", "-x", true},
                    stuck_lock{"shared_by_a_stopped_reader", "-s", true}),
    case_name);

} // namespace
