#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/cases.h"
#include "support/lock_holder.h"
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

std::vector<stored_record> earlier_and(const stored_record& added)
{
    std::vector<stored_record> records = earlier;
    records.push_back(added);
    return records;
}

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
    EXPECT_EQ(parse_records(folder.read("date.txt")), earlier_and(record_of(zhao)));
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

    EXPECT_EQ(folder.read("date.txt").substr(0, file_of(earlier).size()), file_of(earlier));
    EXPECT_EQ(parse_records(folder.read("date.txt")), earlier_and(record_of(zhao)));
}

// A test typed without looking: every answer is text, so each of the ten
// questions takes its three wrong tries, and the total is 0.
std::string blind_test(const std::string& information)
{
    std::string typed = "2\n";
    for (int i = 0; i < 30; ++i)
        typed += "x\n";
    return typed + information;
}

const stored_record blind_record{"Li", 300, 0, "Wei"};

void put_on(int fd, const char* device)
{
    int opened = open(device, O_WRONLY | O_CLOEXEC);
    if (opened < 0 || dup2(opened, fd) != fd)
        _exit(124);
    close(opened);
}

struct missing_stream {
    const char* name;
    void (*before_exec)();
    std::string input;
    std::vector<stored_record> file_after;
    int status;
    const char* errors;
};

class started_without : public testing::TestWithParam<missing_stream> {};

// A standard stream that the program was started without was the first
// descriptor free: the record file took its place, and the screen's text
// went into it (1,978 bytes of it after one test), or an error message
// did.
TEST_P(started_without, the_stream_its_record_file_stays_records)
{
    const missing_stream& c = GetParam();
    scratch_dir folder;
    folder.write("date.txt", file_of(earlier));
    launch_options options;
    options.before_exec = c.before_exec;
    transcript run = run_piped(folder.path(), c.input, 20s, options);
    EXPECT_TRUE(run.exit.exited && run.exit.code == c.status) << describe(run.exit);
    EXPECT_EQ(run.err, c.errors);
    EXPECT_EQ(parse_records(folder.read("date.txt")), c.file_after);
    EXPECT_EQ(folder.read("date.txt").substr(0, file_of(earlier).size()), file_of(earlier));
}

INSTANTIATE_TEST_SUITE_P(
    closed, started_without,
    testing::Values(
        missing_stream{"output_in_a_search", [] { close(STDOUT_FILENO); }, "4\n101\ny\n0\n", earlier, 0, ""},
        missing_stream{"output_in_a_test", [] { close(STDOUT_FILENO); }, blind_test("Li 300 Wei\n0\n"),
                       earlier_and(blind_record), 0, ""},
        // The output is lost, so the program's last word goes to standard
        // error; the driver keeps its pipe on another descriptor, to go on
        // feeding the input.
        missing_stream{"error_when_the_output_is_lost",
                       [] {
                           put_on(STDOUT_FILENO, "/dev/full");
                           dup2(STDERR_FILENO, 9);
                           close(STDERR_FILENO);
                       },
                       blind_test("Li 300"), earlier, 1, ""}),
    case_name);

struct failed_output {
    const char* name;
    std::string input;
    bool record_file_is_a_folder;
    bool added; // the test's record is in the file
};

class output_fails : public testing::TestWithParam<failed_output> {};

// Everything the program wrote could be lost (a full disk, a device that
// takes nothing) and it still ended with status 0.
TEST_P(output_fails, program_says_so_and_ends_with_status_1)
{
    const failed_output& c = GetParam();
    scratch_dir folder;
    if (c.record_file_is_a_folder)
        fs::create_directory(folder / "date.txt");
    else
        folder.write("date.txt", file_of(earlier));
    launch_options to_full;
    to_full.before_exec = [] { put_on(STDOUT_FILENO, "/dev/full"); };
    transcript run = run_piped(folder.path(), c.input, 20s, to_full);
    EXPECT_TRUE(run.exit.exited && run.exit.code == 1) << describe(run.exit);
    EXPECT_EQ(run.err, "sumdrill: can not write standard output\n");
    if (!c.record_file_is_a_folder) {
        EXPECT_EQ(parse_records(folder.read("date.txt")), c.added ? earlier_and(blind_record) : earlier);
    }
}

INSTANTIATE_TEST_SUITE_P(
    to_a_full_device, output_fails,
    testing::Values(failed_output{"test_and_search_to_the_end", blind_test("Li 300 Wei\n4\n300\ny\n0\n"), false, true},
                    failed_output{"input_ends_in_the_test", blind_test("Li 300"), false, false},
                    failed_output{"input_ends_at_the_menu", "1\n", false, false},
                    failed_output{"record_file_can_not_be_opened", "3\n", true, false}),
    case_name);

// The menu fits the screen file, but "can not open！" does not: it is
// still in the output's buffer when the clearing ends the program, and its
// loss shows only when that buffer is written out at the end.
TEST(output_fails, when_only_the_last_buffer_can_not_be_written)
{
    scratch_dir folder;
    fs::create_directory(folder / "date.txt");
    const std::string screen = (folder / "screen").string();
    const rlim_t room = menu_screen().size();
    launch_options to_small_file;
    to_small_file.before_exec = [screen, room] {
        int opened = open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (opened < 0 || dup2(opened, STDOUT_FILENO) != STDOUT_FILENO)
            _exit(124);
        limit_file_size(room);
    };
    transcript run = run_piped(folder.path(), "3\n", 20s, to_small_file);
    EXPECT_TRUE(run.exit.exited && run.exit.code == 1) << describe(run.exit);
    EXPECT_EQ(run.err, "sumdrill: can not write standard output\n");
    EXPECT_EQ(folder.read("screen"), menu_screen());
}

constexpr fs::perms private_folder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                     | fs::perms::others_read | fs::perms::others_exec;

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

enum class link_at { end, folder_on_the_way };

struct link_case {
    const char* name;
    fs::perms folder_mode; // of the folder that holds the link
    bool named_with_option; // run from the folder above it, with -f
    bool refused;
    link_at where = link_at::end;
    bool folder_of_another_user = false; // the link's folder belongs to nobody
};

// A folder `links` holding date.txt as a link to victim.txt beside it, as
// someone who may write the folder could plant it; or, on the way, `4b` in
// it as a link to the folder `class` that holds the victim as date.txt.
struct planted_link {
    explicit planted_link(const link_case& c, bool dangling = false)
    {
        fs::create_directory(top / "links");
        if (c.where == link_at::end) {
            if (!dangling)
                top.write("victim.txt", file_of(earlier));
            fs::create_symlink("../victim.txt", top / "links" / "date.txt");
        } else {
            fs::create_directory(top / "class");
            if (!dangling)
                top.write("class/date.txt", file_of(earlier));
            fs::create_symlink("../class", top / "links" / "4b");
        }
        set_mode(top / "links", c.folder_mode);
        if (c.folder_of_another_user && chown((top / "links").c_str(), 65534, 65534) != 0)
            throw std::runtime_error("can't give the folder to nobody");
        if (c.named_with_option) {
            // The folder the program runs in is shared, but the file's is not.
            set_mode(top.path(), fs::perms::all);
        }
    }

    fs::path where_run(const link_case& c) const { return c.named_with_option ? top.path() : top / "links"; }

    launch_options options(const link_case& c) const
    {
        launch_options chosen;
        if (c.where == link_at::folder_on_the_way)
            chosen.arguments = {"-f", (top / "links" / "4b" / "date.txt").string()};
        else if (c.named_with_option)
            chosen.arguments = {"-f", "links/date.txt"};
        return chosen;
    }

    std::string victim(const link_case& c) const
    {
        return top.read(c.where == link_at::end ? "victim.txt" : "class/date.txt");
    }

    scratch_dir top;
};

class record_file_is_a_link : public testing::TestWithParam<link_case> {};

// Anyone who may write a shared folder can plant date.txt there as a link
// to another user's file, which that user's clearing then emptied and test
// appended to. There a link is refused as a FIFO is.
TEST_P(record_file_is_a_link, is_refused_only_where_others_may_write)
{
    const link_case& c = GetParam();
    if (c.folder_of_another_user && geteuid() != 0)
        GTEST_SKIP() << "a folder of another user's needs the tests to run as root";
    if (!c.refused) {
        // A link the owner made is followed, as ever: the search reads the
        // file it points at, and the clearing empties that file.
        planted_link planted(c);
        transcript found = run_piped(planted.where_run(c), "4\n101\ny\n0\n", 5s, planted.options(c));
        EXPECT_TRUE(exited_cleanly(found.exit)) << describe(found.exit);
        EXPECT_NE(found.out.find("wang\t101\tgrade3\t93"), std::string::npos) << found.out;
        transcript cleared = run_piped(planted.where_run(c), "3\n0\n", 5s, planted.options(c));
        EXPECT_TRUE(exited_cleanly(cleared.exit)) << describe(cleared.exit);
        EXPECT_EQ(planted.victim(c), "");
        return;
    }
    for (bool dangling : {false, true}) {
        for (const operation& op : operations) {
            SCOPED_TRACE(std::string(op.name) + (dangling ? ", link to a missing file" : ""));
            planted_link planted(c, dangling);
            const std::map<std::string, std::string> before = snapshot(planted.top);
            transcript run = run_piped(planted.where_run(c), op.input, 5s, planted.options(c));
            EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, op.expected);
            EXPECT_EQ(snapshot(planted.top), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    folders, record_file_is_a_link,
    testing::Values(link_case{"world_writable", fs::perms::all, false, true},
                    link_case{"sticky", private_folder | fs::perms::sticky_bit, false, true},
                    link_case{"world_writable_and_sticky", fs::perms::all | fs::perms::sticky_bit, false, true},
                    link_case{"world_writable_named_with_an_option", fs::perms::all, true, true},
                    link_case{"group_writable", private_folder | fs::perms::group_write, false, true},
                    link_case{"another_users", private_folder, false, true, link_at::end, true},
                    link_case{"a_folder_on_the_way_in_a_group_writable_folder",
                              private_folder | fs::perms::group_write, true, true, link_at::folder_on_the_way},
                    link_case{"a_folder_on_the_way_in_a_world_writable_folder", fs::perms::all, true, true,
                              link_at::folder_on_the_way},
                    link_case{"a_folder_on_the_way_in_the_owners_own", private_folder, true, false,
                              link_at::folder_on_the_way},
                    link_case{"the_owners_own", private_folder, false, false},
                    link_case{"the_owners_own_named_from_a_world_writable_folder", private_folder, true, false}),
    case_name);

} // namespace
