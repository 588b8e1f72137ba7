/*
 * Runs the program with terminal control sequences planted in its arguments and in the names of
 * its files, and checks that they come out as visible text. Each row of the table is one run: the
 * files to make in a scratch folder, the arguments, the exit status, the error text and, for some,
 * a piece of the output. The one test body makes the files first, then runs the program there and
 * compares. The error text is compared exactly, so a reworded message needs its row changed too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/cases.h"
#include "support/driver.h"
#include "support/records.h"

// What a file holds, or a name the command line gives, is data: each of
// the program's own messages and the text report shows its control bytes
// as \xHH, so that a planted name can't retitle, clear or drive the
// teacher's terminal.

namespace {

using namespace std::chrono_literals;
using ::test_cases::PrintTo;

const std::string history_header = "finished,number,first_word,second_word,kind,question,first,operation,second,"
                                   "answer,try1,try2,try3,points,seconds,test\r\n";
// A hex escape in C++ takes in every hex digit after it, so a digit or a letter from a to f put
// right behind \x07 or \x1b would change the byte.
const std::string hostile = "\x1b]0;owned\x07\x1b[2J";
const std::string shown = "\\x1b]0;owned\\x07\\x1b[2J";

struct shown_case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> files; // a name ending in / is a folder
    int status;
    std::string err;
    std::string in_out; // a line the output holds, or nothing
};

// A whole record, so that the "abc" a case puts behind it is just the 3 bytes its message counts.
std::string one_record()
{
    return file_of({{"Li", 4712, 90, "class3"}});
}

class shown_names : public testing::TestWithParam<shown_case> {};

TEST_P(shown_names, show_every_control_byte_as_its_escape)
{
    SKIP_UNLESS_NATIVE_PROGRAM(); // no Windows file name holds such bytes
    const shown_case& c = GetParam();
    scratch_dir folder;
    for (const auto& [name, bytes] : c.files) {
        if (name.ends_with('/'))
            std::filesystem::create_directory(folder / name);
        else
            folder.write(name, bytes);
    }
    launch_options options;
    options.arguments = c.arguments;
    const transcript run = run_piped(folder.path(), "", 10s, options);
    EXPECT_TRUE(run.exit.exited && run.exit.code == c.status) << describe(run.exit);
    // The usage text that may follow a message is cut off; where there is none, find gives npos
    // and substr keeps all of the errors.
    EXPECT_EQ(run.err.substr(0, run.err.find("usage:")), c.err);
    // The exact comparison above covers the errors; the output is long, so it is only searched for
    // a raw escape byte.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    if (!c.in_out.empty()) {
        EXPECT_NE(run.out.find(c.in_out), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    messages, shown_names,
    testing::Values(
        shown_case{"an_unknown_option", {"--x" + hostile}, {}, 1, "sumdrill: unknown option '--x" + shown + "'\n", ""},
        shown_case{"an_unexpected_argument", {hostile}, {}, 1, "sumdrill: unexpected argument '" + shown + "'\n", ""},
        shown_case{"a_missing_history",
                   {"--report", "--history=h" + hostile + ".csv"},
                   {{"date.txt", ""}},
                   1,
                   "sumdrill: h" + shown + ".csv: No such file or directory\n",
                   ""},
        shown_case{"a_record_file_with_a_piece",
                   {"--report", "-f", "r" + hostile + ".dat"},
                   {{"r" + hostile + ".dat", one_record() + "abc"}},
                   0,
                   "sumdrill: r" + shown + ".dat: the last 3 bytes are less than a record and were left out\n",
                   "Record file: r" + shown + ".dat"},
        shown_case{"a_torn_history",
                   {"--report", "--history=h" + hostile + ".csv"},
                   {{"date.txt", ""},
                    {"h" + hostile + ".csv", history_header + "2026-12-24T09:00:00+08:00,4713,x,y,test,1,8,+,3,11,1"}},
                   0,
                   "sumdrill: h" + shown + ".csv: the last line has no line end and was left out\n",
                   "History file: h" + shown + ".csv"},
        shown_case{"a_history_that_cant_be_read",
                   {"--report", "--history=h" + hostile},
                   {{"date.txt", ""}, {"h" + hostile + "/", ""}},
                   1,
                   "sumdrill: h" + shown + ": not a regular file\n",
                   ""}),
    case_name);

} // namespace
