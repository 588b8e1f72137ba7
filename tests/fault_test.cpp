#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/cases.h"
#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"
#include "support/texts.h"

// Faults of the disk and of the folder: whatever the program can't do, it
// says so in its own words, and no record that the file held is lost.

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;

namespace fs = std::filesystem;

const std::vector<stored_record> earlier = {
    {"wang", 101, 93, "grade3"},
    {"\xe6\x9d\x8e", -2, 0, std::string(99, 'w')},
    {"zhang", 300, 100, "y"},
};

const plan zhao{{0, 1, 2, 3, 0, 0, 1, 0, 2, 0}, "zhao", 4711, "grade2"};

// Everything in a folder: each path with its type and, for a file, its bytes.
std::map<std::string, std::string> snapshot(const scratch_dir& folder)
{
    std::map<std::string, std::string> seen;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
        std::string name = fs::relative(entry.path(), folder.path()).string();
        seen[name] = entry.is_directory()      ? "(folder)"
                     : entry.is_regular_file() ? folder.read(name)
                                               : "(neither file nor folder)";
    }
    return seen;
}

constexpr fs::perms read_and_write = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                     | fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;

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

void set_mode(const fs::path& path, fs::perms mode)
{
    fs::permissions(path, mode, fs::perm_options::replace);
}

// Files may grow to `limit` bytes, and no further.
launch_options file_size_limit(rlim_t limit, bool ignore_limit_signal)
{
    launch_options options;
    options.before_exec = [limit, ignore_limit_signal] {
        rlimit bound{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &bound) != 0)
            _exit(124);
        if (ignore_limit_signal)
            std::signal(SIGXFSZ, SIG_IGN);
    };
    return options;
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
        std::vector<stored_record> expected = earlier;
        expected.push_back(record_of(zhao));
        EXPECT_EQ(parse_records(folder.read("date.txt")), expected);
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

// A record file that can't be opened as each operation needs it.
struct blocked_file {
    const char* name;
    void (*set_up)(const scratch_dir&);
};

struct operation {
    const char* name;
    const char* input;
    std::string expected;
};

const operation operations[] = {
    {"test", "2\n", menu_screen() + console("can not open！\n")},
    {"clearing", "3\n0\n", menu_screen() + console("can not open！\n")},
    {"search", "4\n0\n", menu_screen() + "can not open\n" + menu_screen()},
};

// Runs each operation in a folder of its own, set up by `set_up`: each says
// that it can't open the record file, and the folder stays as it was.
void expect_every_operation_refused(void (*set_up)(const scratch_dir&))
{
    for (const operation& op : operations) {
        SCOPED_TRACE(op.name);
        scratch_dir folder;
        set_up(folder);
        const std::map<std::string, std::string> before = snapshot(folder);

        launch_options as_nobody;
        as_nobody.unprivileged = true;
        transcript run = run_piped(folder.path(), op.input, 5s, as_nobody);
        EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
        EXPECT_EQ(run.out, op.expected);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(snapshot(folder), before);
    }
}

class cannot_open : public testing::TestWithParam<blocked_file> {};

TEST_P(cannot_open, every_operation_says_so_and_changes_nothing)
{
    expect_every_operation_refused(GetParam().set_up);
}

// The modes deny the owner too, so that the cases hold for a user who is
// not root, as for nobody.
INSTANTIATE_TEST_SUITE_P(
    situations, cannot_open,
    testing::Values(
        blocked_file{"record_file_is_a_folder",
                     [](const scratch_dir& folder) {
                         fs::create_directory(folder / "date.txt");
                         folder.write("date.txt/kept", file_of(earlier));
                         set_mode(folder.path(), fs::perms::all);
                     }},
        blocked_file{"folder_may_not_be_written",
                     [](const scratch_dir& folder) {
                         set_mode(folder.path(), fs::perms::owner_read | fs::perms::owner_exec
                                                     | fs::perms::group_read | fs::perms::group_exec
                                                     | fs::perms::others_read | fs::perms::others_exec);
                     }},
        blocked_file{"file_may_be_read_but_not_written",
                     [](const scratch_dir& folder) {
                         folder.write("date.txt", file_of(earlier));
                         set_mode(folder / "date.txt",
                                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                         set_mode(folder.path(), fs::perms::all);
                     }}), case_name);

// A record file that was a FIFO kept the test and the clearing waiting in
// its open for ever, where no typed key could reach them.
TEST(record_file_is_a_fifo, every_operation_says_so_and_changes_nothing)
{
    expect_every_operation_refused([](const scratch_dir& folder) {
        ASSERT_EQ(mkfifo((folder / "date.txt").c_str(), 0), 0);
        set_mode(folder / "date.txt", read_and_write);
        set_mode(folder.path(), fs::perms::all);
    });
}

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
    std::vector<stored_record> expected = earlier;
    expected.push_back(record_of(zhao));
    EXPECT_EQ(parse_records(folder.read("date.txt")), expected);
}

// The program needs no more of the folder than its record file.
TEST(folder_may_not_be_written, record_file_in_it_is_still_appended_to)
{
    scratch_dir folder;
    folder.write("date.txt", file_of(earlier));
    set_mode(folder / "date.txt", read_and_write);
    set_mode(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    launch_options as_nobody;
    as_nobody.unprivileged = true;
    program run(folder.path(), as_nobody);
    pupil p(run);
    p.take_test(zhao);
    exit_result ended = p.quit();
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);

    std::vector<stored_record> expected = earlier;
    expected.push_back(record_of(zhao));
    EXPECT_EQ(folder.read("date.txt").substr(0, file_of(earlier).size()), file_of(earlier));
    EXPECT_EQ(parse_records(folder.read("date.txt")), expected);
}

} // namespace
