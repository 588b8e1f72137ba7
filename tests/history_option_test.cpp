/*
 * Runs the program once for each command line in a table and checks whether the file given to
 * --history is taken or refused. A case lists the files to put in a scratch folder, the arguments,
 * and the exact error text expected. The one test body writes the files, makes a hard link if the
 * case names one, runs the program there, then follows one of two sets of checks, chosen by
 * whether the error text is empty. A new case therefore needs only a new entry in the table.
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

// --history=FILE names a history: a file that is empty, missing, or starts
// with a history header. Anything else, and a record file under any name,
// is refused with one line and status 1 before anything is asked, and the
// file is left as it was.

namespace {

using namespace std::chrono_literals;
using ::test_cases::PrintTo;

const std::string header = "finished,number,first_word,second_word,kind,question,first,operation,second,answer,"
                           "try1,try2,try3,points,seconds,test\r\n";
// The same header without its last column: the 7 characters cut are ",test" and the "\r\n", and
// the line end is put back. It is built from header, so it must stay below it, and the 7 must
// change if the last column's name does.
const std::string header_1_2_0 = header.substr(0, header.size() - 7) + "\r\n";

// The table fills these fields by position, so their order must match its entries.
struct history_case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> files;
    std::string link; // a hard link of this name to date.txt, or nothing
    std::string err;  // when refused; empty when the history is taken
};

std::string records()
{
    return file_of({{"Li", 4712, 90, "class3"}});
}

class history_option : public testing::TestWithParam<history_case> {};

TEST_P(history_option, takes_only_a_history)
{
    const history_case& c = GetParam();
    if (!c.link.empty())
        SKIP_UNLESS_NATIVE_PROGRAM(); // a hard link made here, for the Linux program
    scratch_dir folder;
    for (const auto& [name, bytes] : c.files)
        folder.write(name, bytes);
    // This comes after the files are written because a link needs an existing target. Both names
    // then lead to one file, so comparing paths alone could not tell that history.csv is the
    // record file.
    if (!c.link.empty())
        std::filesystem::create_hard_link(folder / "date.txt", folder / c.link);
    launch_options options;
    options.arguments = c.arguments;
    // Refused cases get the same input as the others, so their empty output shows that the program
    // stopped before it printed anything.
    const transcript run = run_piped(folder.path(), "0\n", 10s, options);
    if (c.err.empty()) {
        EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
        // Only a message with the word "history" counts against a case that is taken; other text
        // on the error stream does not fail it.
        EXPECT_EQ(run.err.find("history"), std::string::npos) << run.err;
        return;
    }
    EXPECT_TRUE(run.exit.exited && run.exit.code == 1) << describe(run.exit);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    // A case that lists no files has nothing to compare here. A hard link needs no check of its
    // own, as it shares the bytes of date.txt.
    for (const auto& [name, bytes] : c.files)
        EXPECT_EQ(folder.read(name), bytes) << name;
}

// Cases without -f expect date.txt to be the record file. The spreadsheet's bytes are given with
// their length, 8, because a zero byte among them would otherwise end the string after 5. The last
// case differs from header in three ways that must not matter: a UTF-8 byte order mark, quoted
// names and a bare "\n".
INSTANTIATE_TEST_SUITE_P(
    files, history_option,
    testing::Values(
        history_case{"the_record_file_under_another_name",
                     {"-f", "c.dat", "--history=./c.dat"},
                     {{"c.dat", records()}},
                     "",
                     "sumdrill: ./c.dat: is the record file c.dat, not a history\n"},
        history_case{"the_record_file_by_a_hard_link",
                     {"--history=history.csv"},
                     {{"date.txt", records()}},
                     "history.csv",
                     "sumdrill: history.csv: is the record file date.txt, not a history\n"},
        history_case{"the_record_file_not_made_yet", {"--history=date.txt"}, {}, "",
                     "sumdrill: date.txt: is the record file date.txt, not a history\n"},
        history_case{"a_record_file_of_the_report",
                     {"--report", "-f", "a.dat", "-f", "b.dat", "--history=b.dat"},
                     {{"a.dat", records()}, {"b.dat", records()}},
                     "",
                     "sumdrill: b.dat: is the record file b.dat, not a history\n"},
        history_case{"a_spreadsheet",
                     {"--history=marks.xlsx", "--practice"},
                     {{"marks.xlsx", std::string("PK\x03\x04\x14\0\x06\0", 8) + "[Content_Types].xml\n"}},
                     "",
                     "sumdrill: marks.xlsx: not a history: its first line is no history header\n"},
        history_case{"a_text_of_one_line", {"--report", "--history=notes.txt"}, {{"notes.txt", "notes"}}, "",
                     "sumdrill: notes.txt: not a history: its first line is no history header\n"},
        history_case{"rows_without_their_header",
                     {"--history=h.csv"},
                     {{"h.csv", "2026-12-01T09:00:00+08:00,4711,Li,class3,test,1,1,+,1,2,2,,,10,1.0\r\n"}},
                     "",
                     "sumdrill: h.csv: not a history: its first line is no history header\n"},
        history_case{"an_empty_file", {"--report", "--history=h.csv"}, {{"date.txt", ""}, {"h.csv", ""}}, "", ""},
        history_case{"a_missing_file", {"--history=h.csv"}, {}, "", ""},
        history_case{"a_history", {"--report", "--history=h.csv"}, {{"date.txt", ""}, {"h.csv", header}}, "", ""},
        history_case{"a_history_of_1_2_0", {"--report", "--history=h.csv"}, {{"date.txt", ""}, {"h.csv", header_1_2_0}},
                     "", ""},
        history_case{"a_history_saved_by_a_spreadsheet",
                     {"--report", "--history=h.csv"},
                     {{"date.txt", ""}, {"h.csv", "\xef\xbb\xbf\"finished\",\"number\",\"first_word\",\"second_word\","
                                                  "\"kind\",\"question\",\"first\",\"operation\",\"second\","
                                                  "\"answer\",\"try1\",\"try2\",\"try3\",\"points\",\"seconds\","
                                                  "\"test\"\n"}},
                     "",
                     ""}),
    case_name);

} // namespace
