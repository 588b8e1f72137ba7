#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/cases.h"
#include "support/driver.h"
#include "support/records.h"
#include "support/report_runs.h"

// The text report fits its terminal: no line wider than one column short
// of it (80 columns in a pipe), a long word cut with "…", and no reason,
// date or figure broken.

namespace {

using ::test_cases::PrintTo;
using namespace std::chrono_literals;

// The columns a line takes in a terminal, counted here without the
// program's help: East Asian wide and fullwidth characters take two.
std::size_t columns_of(std::string_view utf8)
{
    std::size_t columns = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i)
            point = point << 6 | (static_cast<unsigned char>(utf8[at + i]) & 0x3f);
        const bool wide = (point >= 0x1100 && point <= 0x115f) || (point >= 0x2e80 && point <= 0xa4cf)
                          || (point >= 0xac00 && point <= 0xd7a3) || (point >= 0xf900 && point <= 0xfaff)
                          || (point >= 0xfe30 && point <= 0xfe4f) || (point >= 0xff00 && point <= 0xff60)
                          || (point >= 0xffe0 && point <= 0xffe6) || point >= 0x20000;
        columns += wide ? 2 : 1;
        at += length;
    }
    return columns;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

// A class whose pupils' names are long, in two files, with the history
// of tests/history/class.csv, whose 4711 is given a long name too.
void write_classes(const scratch_dir& folder)
{
    folder.write("4a.dat", file_of({{"Wangxiaohongxiaomingxiaohua", 4711, 50, "class3"},
                                    {"李小红李小红李小红李小红李小红", 4712, 85, "三年级二班三年级二班"}}));
    folder.write("4b.dat", file_of({{"O'Neil-Featherstonehaugh", 4801, 100, "class4"}}));
    std::string history = file_bytes(std::string(SUMDRILL_HISTORY_FILES) + "/class.csv");
    for (std::size_t at = history.find(",Wang,"); at != std::string::npos; at = history.find(",Wang,", at))
        history.replace(at, 6, ",Wangxiaohongxiaomingxiaohua,");
    folder.write("class.csv", history);
}

struct width_case {
    const char* name;
    unsigned short columns; // 0: a pipe
    const char* messages;
    std::vector<std::string> reasons; // each whole on a line
};

const width_case width_cases[] = {
    {"pipe", 0, "C", {"latest score 50, below 60", "latest score 50 below the best, 100", "no test for 20 days"}},
    {"terminal_of_50", 50, "C", {"latest score 50, below 60", "latest score 50 below the best, 100"}},
    {"terminal_of_80", 80, "C", {"latest score 50, below 60", "no test for 20 days"}},
    {"terminal_of_132", 132, "C", {"latest score 50 below the best, 100"}},
    {"chinese_pipe", 0, "zh_CN.UTF-8", {"最近成绩 50，低于 60 分", "最近成绩比最高成绩低 50 分（最高 100）", "20 天没有测试"}},
    {"chinese_terminal_of_50", 50, "zh_CN.UTF-8", {"最近成绩比最高成绩低 50 分（最高 100）"}},
};

class text_widths : public testing::TestWithParam<width_case> {};

std::string report_at(const scratch_dir& folder, const width_case& c)
{
    launch_options options;
    options.arguments = {"-f", "4a.dat", "-f", "4b.dat", "--report", "--history=class.csv"};
    options.environment = {{"LC_ALL", std::nullopt}, {"LC_CTYPE", "C.UTF-8"}, {"LC_MESSAGES", c.messages}};
    if (c.columns == 0) {
        const transcript run = run_piped(folder.path(), "", 20s, options);
        EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
        return run.out;
    }
    options.link = link_kind::terminal;
    options.columns = c.columns;
    program run(folder.path(), options);
    const exit_result ended = run.wait_exit();
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    std::string out = run.output();
    std::erase(out, '\r');
    return out;
}

TEST_P(text_widths, fit_with_long_words_cut_and_nothing_broken)
{
    const width_case& c = GetParam();
    if (c.columns != 0)
        SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    write_classes(folder);
    const std::string out = report_at(folder, c);
    const std::size_t room = (c.columns == 0 ? 80u : c.columns) - 1u;
    const std::vector<std::string> lines = lines_of(out);
    for (const std::string& line : lines)
        EXPECT_LE(columns_of(line), room) << line;
    // The long name is cut where it can't be whole, at 80 columns or
    // fewer, and never broken onto the next line.
    EXPECT_NE(out.find("Wangxia"), std::string::npos) << out;
    EXPECT_EQ(out.find("Wangxia\n"), std::string::npos) << out;
    if (room < 80) {
        EXPECT_TRUE(std::regex_search(out, std::regex("Wangxia[a-z]*\u2026"))) << out;
    }
    for (const std::string& reason : c.reasons)
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) { return line.ends_with(reason); }))
            << reason << " in\n" << out;
    // Each date and week whole: no line ends in a piece of one.
    static const std::regex piece(R"(20[0-9]{2}-([0-9W]{0,2}|[0-9]{2}-[0-9]?)$)");
    for (const std::string& line : lines)
        EXPECT_FALSE(std::regex_search(line, piece)) << line;
    static const std::regex date("2026-12-[0-9]{2}");
    const auto dates = std::distance(std::sregex_iterator(out.begin(), out.end(), date), std::sregex_iterator());
    EXPECT_GE(dates, 3) << out; // at least the latest test of each of the three pupils
}

INSTANTIATE_TEST_SUITE_P(reports, text_widths, testing::ValuesIn(width_cases), case_name);

} // namespace
