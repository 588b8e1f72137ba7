#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"
#include "support/texts.h"
#include "support/kept_files.h"

// The learning history (--history=FILE): a test's rows, the practice of
// the facts a pupil missed, the report's sections of it, and what happens
// when it is torn or can't be written. The kept files are in
// tests/history/: whole_test.csv is the rows of golden_test's whole test,
// class.csv a small class's history, and class_report.* what the report
// says of it, worked out by hand.

namespace {

using namespace std::chrono_literals;
using ::test_cases::PrintTo;

std::string kept(const std::string& name)
{
    return kept_bytes(std::filesystem::path(SUMDRILL_HISTORY_FILES) / name);
}

const std::string header = "finished,number,first_word,second_word,kind,question,first,operation,second,answer,"
                           "try1,try2,try3,points,seconds,test\r\n";

// The rows of one test or practice, after the history's first `skip`
// bytes, each without its time, its seconds and its id, which the clock
// and chance decide; those are checked for their form here, and the id
// for being the same in every row and in no row before.
std::vector<std::string> rows_after(const std::string& history, std::size_t skip)
{
    static const std::regex row(
        R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d),(.*),(\d+\.\d),([0-9a-f]{32})\r)");
    std::vector<std::string> found;
    std::istringstream lines(history.substr(skip));
    std::string line;
    std::string id;
    while (std::getline(lines, line)) {
        std::smatch parts;
        if (!std::regex_match(line, parts, row)) {
            found.push_back("not a row: " + line);
            continue;
        }
        found.push_back(parts[2]);
        if (id.empty())
            id = parts[4];
        if (parts[4] != id)
            found.push_back("an id of its own: " + line);
    }
    if (!id.empty() && history.substr(0, skip).find(id) != std::string::npos)
        found.push_back("an id of an earlier test: " + id);
    if (!history.ends_with("\r\n"))
        found.push_back("no line end at the end");
    return found;
}

launch_options with_arguments(std::vector<std::string> arguments)
{
    launch_options options;
    options.arguments = std::move(arguments);
    return options;
}

// The sections of the report as kept: the text from its "History file:"
// line on, the page from that paragraph to the end of its body.
std::string text_sections(const std::string& report)
{
    const std::size_t at = report.find("\nHistory file:");
    return at == std::string::npos ? "" : report.substr(at + 1);
}

std::string page_sections(const std::string& page)
{
    const std::size_t at = page.find("<p class=\"file\">History file:");
    const std::size_t end = page.rfind("</body>");
    return at == std::string::npos || end == std::string::npos || end < at ? "" : page.substr(at, end - at);
}

struct report_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string (*sections)(const std::string& out);
    std::string expected; // name of the kept file
    std::string tail;     // after class.csv
    std::string err;
};

class history_report : public testing::TestWithParam<report_case> {};

// Practice rows are left out: 4711's practice on 2026-12-24 is no test.
TEST_P(history_report, has_the_four_sections_as_kept)
{
    scratch_dir folder;
    folder.write("date.txt", "");
    folder.write("class.csv", kept("class.csv") + GetParam().tail);
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.push_back("--history=class.csv");
    transcript run = run_piped(folder.path(), "", 10s, with_arguments(arguments));
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    const std::string expected = kept(GetParam().expected);
    EXPECT_EQ(GetParam().sections(run.out), GetParam().sections == text_sections ? console(expected) : expected);
    EXPECT_EQ(run.err, GetParam().err);
}

const std::string torn_note = "sumdrill: class.csv: the last line has no line end and was left out\n";

INSTANTIATE_TEST_SUITE_P(
    formats, history_report,
    testing::Values(report_case{"text", {"--report"}, text_sections, "class_report.txt", "", ""},
                    report_case{"html", {"--report=html"}, page_sections, "class_report.html", "", ""},
                    report_case{"text_of_a_torn_history", {"--report"}, text_sections, "class_report.txt",
                                "2026-12-24T09:00:00+08:00,4713,x,y,test,1,8,+,3,11,1", torn_note},
                    report_case{"html_of_a_torn_history", {"--report=html"}, page_sections, "class_report.html",
                                "2026-12-24T09:00:00+08:00,4713,x,y,test,1,8,+,3,11,1", torn_note},
                    report_case{"a_line_that_is_no_row", {"--report"}, text_sections, "class_report.txt",
                                "2026-12-24,4713,x\r\n",
                                "sumdrill: class.csv: 1 line that is no history row left out\n"}),
    case_name);

TEST(history_report, of_a_missing_history_fails_with_one_line)
{
    scratch_dir folder;
    folder.write("date.txt", "");
    transcript run = run_piped(folder.path(), "", 10s, with_arguments({"--report", "--history=none.csv"}));
    EXPECT_TRUE(run.exit.exited && run.exit.code == 1) << describe(run.exit);
    EXPECT_EQ(text_sections(run.out), "");
    EXPECT_EQ(run.err, "sumdrill: none.csv: No such file or directory\n");
}

// A test's rows after a history that ends in a piece of a line start on
// a line of their own; the piece is then a line that is no row. The words
// come in the console's encoding and go in as UTF-8, a formula-like one
// after a single quote, as the export writes them.
TEST(history_file, rows_after_a_torn_line_start_on_a_new_line)
{
    scratch_dir folder;
    const std::string torn = kept("whole_test.csv") + "2023-11-15T06:13:20+08:00,4711,Wang,cl";
    folder.write("history.csv", torn);
    program run(folder.path(), with_arguments({"--history=history.csv"}));
    pupil pupil(run);
    pupil.take_test("1111111111", "SMART", console("=cmd 4712 王\n"));
    const exit_result exit = pupil.quit();
    EXPECT_TRUE(exited_cleanly(exit)) << describe(exit);
    EXPECT_EQ(run.errors(), "");

    const std::string after = folder.read("history.csv");
    ASSERT_TRUE(after.starts_with(torn + "\r\n"));
    const std::vector<std::string> rows = rows_after(after, torn.size() + 2);
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const question& q = pupil.asked()[i];
        const std::string answer = std::to_string(q.answer());
        EXPECT_EQ(rows[i], "4712,'=cmd,王,test," + std::to_string(i + 1) + "," + std::to_string(q.first) + ","
                               + q.sign + "," + std::to_string(q.second) + "," + answer + "," + answer + ",,,10");
    }
}

// A try longer than the bytes kept of it ends in a piece of 王 there: the
// row holds the whole characters before it, in UTF-8. Before the fix the
// piece made the word no UTF-8, and the whole try was read as GB18030.
TEST(history_file, keeps_a_long_try_to_whole_characters)
{
    scratch_dir folder;
    program run(folder.path(), with_arguments({"--history=history.csv"}));
    pupil pupil(run);
    pupil.start_test();
    constexpr reply long_word{[](int) { return std::string(98, 'a') + console("王王"); }, false};
    pupil.answer({long_word, replies::right});
    for (int i = 1; i < 10; ++i)
        pupil.answer({replies::right});
    pupil.see_total("SMART");
    pupil.type("Li 4712 class3\n");
    const exit_result exit = pupil.quit();
    EXPECT_TRUE(exited_cleanly(exit)) << describe(exit) << run.errors();
    const std::vector<std::string> rows = rows_after(folder.read("history.csv"), header.size());
    ASSERT_EQ(rows.size(), 10u);
    const question& q = pupil.asked().front();
    const std::string answer = std::to_string(q.answer());
    EXPECT_EQ(rows.front(), "4712,Li,class3,test,1," + std::to_string(q.first) + "," + q.sign + ","
                                + std::to_string(q.second) + "," + answer + "," + std::string(98, 'a') + "," + answer
                                + ",,7");
}

// A number that is none is not found, as in the search, and nothing is
// written. A number is taken only alone on its line: 4711 is in the
// history, but a line that holds more (a letter O for a zero) is no
// student number.
TEST(practice, of_a_number_that_is_none_finds_no_one)
{
    for (const char* typed : {"x4711\n", "4711O40114\n", "4711 2\n", "4711-1\n", "99999999999\n"}) {
        SCOPED_TRACE(typed);
        scratch_dir folder;
        const std::string before = kept("whole_test.csv");
        folder.write("history.csv", before);
        transcript run = run_piped(folder.path(), typed, 10s, with_arguments({"--practice", "--history=history.csv"}));
        EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
        EXPECT_EQ(run.out, console("请输入学号：\n") + search_not_found());
        EXPECT_EQ(folder.read("history.csv"), before);
    }
}

// The record is written first and stands; the rows that can't follow it
// end the run with status 1 and one line on standard error.
TEST(history_file, that_cant_be_written_leaves_the_record_and_fails)
{
    scratch_dir folder;
    std::filesystem::create_directory(folder / "history.csv");
    program run(folder.path(), with_arguments({"--history=history.csv"}));
    pupil pupil(run);
    pupil.take_test("1111111111", "SMART", "Li 4712 class3\n");
    run.close_input();
    const exit_result exit = run.wait_exit();

    EXPECT_TRUE(exit.exited && exit.code == 1) << describe(exit);
    EXPECT_EQ(run.output(), pupil.expected());
    EXPECT_TRUE(run.errors().starts_with("sumdrill: history.csv: the history could not be written: ")) << run.errors();
    EXPECT_EQ(std::count(run.errors().begin(), run.errors().end(), '\n'), 1);
    EXPECT_EQ(parse_records(folder.read("date.txt")), (std::vector<stored_record>{{"Li", 4712, 100, "class3"}}));
}

// A disk that takes only part of the rows: the file keeps just what it had.
TEST(history_file, cut_short_keeps_what_it_had)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    const std::string before = kept("whole_test.csv");
    folder.write("history.csv", before);
    program run(folder.path(), [] {
        launch_options options = file_size_limit(1500);
        options.arguments = {"--history=history.csv"};
        return options;
    }());
    pupil pupil(run);
    pupil.take_test("1111111111", "SMART", "Li 4712 class3\n");
    run.close_input();
    const exit_result exit = run.wait_exit();

    EXPECT_TRUE(exit.exited && exit.code == 1) << describe(exit);
    EXPECT_TRUE(run.errors().starts_with("sumdrill: history.csv: the history could not be written: ")) << run.errors();
    EXPECT_EQ(folder.read("history.csv"), before);
    EXPECT_EQ(parse_records(folder.read("date.txt")), (std::vector<stored_record>{{"Li", 4712, 100, "class3"}}));
}

} // namespace
