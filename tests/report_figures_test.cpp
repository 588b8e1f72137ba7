#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report_fixture.h"
#include "support/cases.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/page.h"
#include "support/records.h"
#include "support/text_report.h"
#include "support/texts.h"

// The report's figures and words: means and medians as a school rounds
// them, the warnings and the import they give, the teacher's language, the
// last pupil's row of a large class, and the chart on terminals of each
// width.

namespace {

using ::test_cases::PrintTo;

// A mean or a median as a school rounds it, half up from the exact
// quotient, always with one decimal: the class's figures and the pupil's
// mean, in the text and on the page.
struct rounding {
    const char* name;
    std::vector<int> scores; // one pupil's
    const char* mean;
    const char* median;
};

std::vector<int> scores_of(std::initializer_list<std::pair<int, int>> runs) // (score, times)
{
    std::vector<int> scores;
    for (auto [score, times] : runs)
        scores.insert(scores.end(), static_cast<std::size_t>(times), score);
    return scores;
}

const rounding roundings[] = {
    {"a_quarter_rounds_up", {84, 51, 64, 90}, "72.3", "74.0"},
    {"a_quarter_below_100", {100, 100, 100, 97}, "99.3", "100.0"},
    {"a_twentieth_that_binary_makes_less", scores_of({{72, 19}, {73, 1}}), "72.1", "72.0"},
    {"a_twentieth_above_0", scores_of({{0, 19}, {1, 1}}), "0.1", "0.0"},
    {"a_whole_number", {100}, "100.0", "100.0"},
    {"an_even_count_with_two_middles", {60, 73}, "66.5", "66.5"},
};

class rounded_figures : public reports, public testing::WithParamInterface<rounding> {};

TEST_P(rounded_figures, are_rounded_half_up_to_one_decimal)
{
    std::vector<stored_record> records;
    for (int score : GetParam().scores)
        records.push_back({"Pupil", 7, score, "4a"});
    folder.write("class.dat", file_of(records));
    const std::string out = output_of({"-f", "class.dat", "--report"});
    const text_report text = read_text_report(out);
    EXPECT_EQ(text.figures.at("Mean score"), GetParam().mean) << out;
    EXPECT_EQ(text.figures.at("Median score"), GetParam().median) << out;
    ASSERT_EQ(text.table.size(), 1u) << out;
    EXPECT_EQ(text.table[0].at(4), GetParam().mean) << out;

    const parsed_page page(output_of({"-f", "class.dat", "--report=html"}));
    const auto rows = student_rows(page);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(5), GetParam().mean);
}

INSTANTIATE_TEST_SUITE_P(means, rounded_figures, testing::ValuesIn(roundings), case_name);

// A warning at the head of the report, text and page, in the teacher's
// language, for each thing a teacher would otherwise miss.
struct warning_case {
    const char* name;
    std::string file; // old.txt
    const char* messages;
    std::string warning;
};

const std::vector<stored_record> old_records = {{"Li", 10, 80, "g3"}, {"Wu", 11, 72, "g3"}, {"Ma", 12, 10, "g3"}};

const warning_case warning_cases[] = {
    {"one_number_two_pupils", file_of({{"王芳", 5005, 90, "4a"}, {"李娜", 5005, 40, "4a"}, {"李娜", 5005, 60, "4a"}}),
     "C", "Student number 5005 has more than one first word: 王芳 (1 test), 李娜 (2 tests)"},
    {"one_number_two_pupils_in_chinese", file_of({{"王芳", 5005, 90, "4a"}, {"李娜", 5005, 40, "4a"}}), "zh_CN.UTF-8",
     "学号 5005 有不止一个姓名：王芳（1 次测试），李娜（1 次测试）"},
    {"a_file_of_the_old_text_mode_program", text_mode(file_of(old_records)), "C",
     "old.txt looks like a file of the old text-mode program: 2 records hold the bytes 0D 0A and 3 scores are "
     "outside 0-100, and its last 2 bytes are less than a record. To read it right, import it first: "
     "sumdrill --file=old.txt.imported --import=old.txt"},
    {"a_file_of_the_old_text_mode_program_in_chinese", text_mode(file_of(old_records)), "zh_CN.UTF-8",
     "old.txt 像是旧版程序以文本方式写的文件：2 条记录含有字节 0D 0A，3 个成绩超出0-100，最后 2 个字节不足一条记录。"
     "请先导入再看：sumdrill --file=old.txt.imported --import=old.txt"},
};

class report_warnings : public reports, public testing::WithParamInterface<warning_case> {};

TEST_P(report_warnings, name_what_they_found)
{
    SKIP_UNLESS_NATIVE_PROGRAM(); // the Windows program's words are in the console's code page
    folder.write("old.txt", GetParam().file);
    const std::vector<environment_entry> locale = {
        {"LC_ALL", std::nullopt}, {"LC_CTYPE", "C.UTF-8"}, {"LC_MESSAGES", GetParam().messages}};
    // The text breaks a long warning to fit its 80 columns, where it
    // may: its words are the page's.
    const std::string text = run({"-f", "old.txt", "--report"}, locale).out;
    auto without_spaces = [](std::string words) {
        std::erase_if(words, [](char c) { return c == ' ' || c == '\n'; });
        return words;
    };
    EXPECT_NE(without_spaces(text).find(
                  without_spaces(std::string(std::string_view(GetParam().messages) == "C" ? "Warnings:" : "注意：")
                                 + GetParam().warning)),
              std::string::npos)
        << text;
    const std::string html = run({"-f", "old.txt", "--report=html"}, locale).out;
    EXPECT_NE(html.find("<li>" + GetParam().warning + "</li>"), std::string::npos) << html;
}

INSTANTIATE_TEST_SUITE_P(files, report_warnings, testing::ValuesIn(warning_cases), case_name);

// The command the warning gives reads the old file right: its report
// has no warning and every record.
TEST_F(reports, import_that_the_warning_gives_reads_the_old_file)
{
    folder.write("old.txt", text_mode(file_of(old_records)));
    transcript imported = run({"--file=old.txt.imported", "--import=old.txt"});
    ASSERT_TRUE(exited_cleanly(imported.exit)) << imported.err;
    const std::string text = output_of({"-f", "old.txt.imported", "--report"});
    EXPECT_EQ(text.find("Warnings:"), std::string::npos) << text;
    EXPECT_EQ(read_text_report(text).figures.at("Tests"), "3") << text;
}

// The teacher's language is that of the locale's messages: LC_ALL, else
// LC_MESSAGES, else LANG, the first that is set and not empty.
struct language_case {
    const char* name;
    std::vector<environment_entry> environment;
    const char* first_line;
};

const language_case language_cases[] = {
    {"lc_messages", {{"LC_ALL", std::nullopt}, {"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, "班级成绩报告"},
    {"lang_alone", {{"LC_ALL", std::nullopt}, {"LANG", "zh_TW.UTF-8"}}, "班级成绩报告"},
    {"lc_all_before_lc_messages", {{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, "Class report"},
    {"an_empty_lc_all_is_not_set", {{"LC_ALL", ""}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, "班级成绩报告"},
    {"lc_messages_before_lang", {{"LC_ALL", std::nullopt}, {"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "zh_CN.UTF-8"}},
     "Class report"},
    {"none", {{"LC_ALL", std::nullopt}}, "Class report"},
};

class teachers_language : public reports, public testing::WithParamInterface<language_case> {};

TEST_P(teachers_language, is_that_of_the_messages)
{
    SKIP_UNLESS_NATIVE_PROGRAM(); // the Windows program's words are in the console's code page
    folder.write("date.txt", "");
    std::vector<environment_entry> environment = GetParam().environment;
    environment.emplace_back("LC_CTYPE", "C.UTF-8");
    const std::string text = output_of({"--report"}, environment);
    EXPECT_EQ(text.substr(0, text.find('\n')), GetParam().first_line) << text;
}

INSTANTIATE_TEST_SUITE_P(locales, teachers_language, testing::ValuesIn(language_cases), case_name);

// 10,000 records, and the last is the only one of its number: its row
// must be there and right, as must the count of students.
TEST_F(reports, last_record_alone_of_its_number_has_its_row)
{
    std::vector<stored_record> records;
    for (int i = 0; i < 9999; ++i)
        records.push_back({"w" + std::to_string(i % 100), 1000 + i % 100, i % 101, "c" + std::to_string(i % 7)});
    records.push_back({"last", 424242, 73, gbk("张三")});
    folder.write("class.dat", file_of(records));

    const text_report text = read_text_report(output_of({"-f", "class.dat", "--report"}));
    EXPECT_EQ(text.figures.at("Tests"), "10000");
    EXPECT_EQ(text.figures.at("Students"), "101");
    ASSERT_FALSE(text.table.empty());
    const bool gbk_console = !utf8_texts();
    EXPECT_EQ(text.table.back(), (std::vector<std::string>{"424242", "1", "73", "73", "73.0", "OK", "last",
                                                           gbk_console ? gbk("张三") : "张三"}));

    const parsed_page page(output_of({"-f", "class.dat", "--report=html"}));
    const auto rows = student_rows(page);
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"", "424242", "1", "73", "73", "73.0", "OK", "last", "张三"}));
    // The first number's rows: 100 tests, i = 0, 100, ..., 9900.
    EXPECT_EQ(rows.front()[1], "1000");
    EXPECT_EQ(rows.front()[2], "100");
}

// On a terminal the chart fills its width, one column short, whatever
// the width.
class terminal_widths : public testing::TestWithParam<unsigned short> {};

TEST_P(terminal_widths, chart_fills_the_terminal)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    folder.write("class.dat", fixture_file());
    launch_options options;
    options.link = link_kind::terminal;
    options.columns = GetParam();
    options.arguments = {"-f", "class.dat", "--report"};
    options.environment = {{"LC_ALL", "C.UTF-8"}};
    program run(folder.path(), options);
    const exit_result ended = run.wait_exit();
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    std::string out = run.output();
    for (std::size_t at; (at = out.find('\r')) != std::string::npos;)
        out.erase(at, 1);
    const text_report got = read_text_report(out);
    ASSERT_EQ(got.chart.size(), 11u) << out;
    std::size_t widest = 0;
    for (const std::string& line : got.chart) {
        std::size_t columns = 0;
        for (unsigned char c : line)
            columns += (c & 0xc0) != 0x80; // one a character: no wide ones here
        widest = std::max(widest, columns);
    }
    EXPECT_EQ(widest, GetParam() - 1u) << out;
}

INSTANTIATE_TEST_SUITE_P(columns, terminal_widths, testing::Values(50, 80, 132));

} // namespace
