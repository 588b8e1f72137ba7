#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "fault_fixture.h"
#include "support/cases.h"
#include "support/driver.h"
#include "support/records.h"
#include "support/texts.h"

// Faults of the standard streams: a program started without one, and an
// output that can't be written, to the end or only in its last buffer.
// The program says so and ends with status 1, and the record file keeps
// only records.

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;

namespace fs = std::filesystem;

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

} // namespace
