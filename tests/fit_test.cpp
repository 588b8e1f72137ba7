#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/browser.h"
#include "support/cases.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/made_line.h"
#include "support/page.h"
#include "support/records.h"
#include "support/report_runs.h"

// The text report fits its terminal: no line wider than one column short
// of it (80 columns in a pipe), a long word cut with "…", and no reason,
// date or figure broken. The page fits a window of 900 pixels and A4
// paper, in a real browser, with no cell broken; it says when it was made
// and which days its tests cover; its weekly chart's scale fits its data.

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
    if (windows_program())
        GTEST_SKIP() << "the Windows program takes its encoding from the console's code page, not the locale";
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

// Measures the page as the browser lays it out, and writes what does not
// fit into the page, for --dump-dom to show: a table or a chart wider than
// the body's text, a cell of one line broken onto two, a page that
// scrolls sideways.
constexpr std::string_view measure_script = R"(<script>
const body = document.body, style = getComputedStyle(body);
const room = body.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
const faults = [];
document.querySelectorAll('table, svg').forEach((t, i) => {
  const width = t.getBoundingClientRect().width;
  if (width > room + 0.5) faults.push(t.tagName + ' ' + i + ' is ' + width + ' wide in ' + room);
});
document.querySelectorAll('td:not(.reason)').forEach(td => {
  const range = document.createRange();
  range.selectNodeContents(td);
  const tops = new Set([...range.getClientRects()].map(r => Math.round(r.top)));
  if (tops.size > 1) faults.push('cell broken: ' + td.textContent);
});
if (document.documentElement.scrollWidth > window.innerWidth)
  faults.push('scrolls sideways: ' + document.documentElement.scrollWidth);
const out = document.createElement('pre');
out.id = 'fit';
out.textContent = faults.length ? faults.join('\n') : 'fits';
body.appendChild(out);
</script>
)";

// On `window`, on the screen or as the page's rules for the printer lay
// it out.
std::string what_does_not_fit(const std::string& browser, const scratch_dir& folder, const std::string& window,
                              bool printed)
{
    std::string page = folder.read("report.html");
    page.insert(std::min(page.rfind("</body>"), page.size()), measure_script);
    if (const std::size_t at = page.find("@media print {"); printed && at != std::string::npos)
        page.replace(at, 14, "@media screen, print {");
    folder.write("measure.html", page);
    const std::string dom = (folder / "dom.html").string();
    if (!run_browser(browser, folder, "--dump-dom", dom, window, "measure.html"))
        return "the browser failed: " + folder.read("browser.log");
    const parsed_page laid(folder.read("dom.html"));
    for (xmlNode* node : laid.find("pre"))
        if (parsed_page::attribute(node, "id") == "fit")
            return parsed_page::text_of(node);
    return "no measure in " + folder.read("dom.html");
}

struct page_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* messages;
};

const page_case page_cases[] = {
    {"two_classes_with_their_history", {"-f", "4a.dat", "-f", "4b.dat", "--history=class.csv"}, "C"},
    {"two_classes_in_chinese", {"-f", "4a.dat", "-f", "4b.dat", "--history=class.csv"}, "zh_CN.UTF-8"},
    {"the_fixture", {"-f", "fixture.dat"}, "C"},
    // The mastery model's sections and fact maps, a pupil of a long
    // number and a long name among them.
    {"the_class_mastery", {"-f", "empty.dat", "--history=mastery.csv"}, "C"},
    {"the_class_mastery_in_chinese", {"-f", "empty.dat", "--history=mastery.csv"}, "zh_CN.UTF-8"},
};

class page_widths : public testing::TestWithParam<page_case> {};

TEST_P(page_widths, fit_a_window_and_a4_and_print_every_date_whole)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const std::optional<std::string> browser = find_browser();
    if (!browser)
        GTEST_SKIP() << "no chromium on PATH (the README's test command installs Debian's chromium)";
    scratch_dir folder;
    write_classes(folder);
    folder.write("fixture.dat", fixture_file());
    folder.write("empty.dat", "");
    std::string mastery = file_bytes(std::string(SUMDRILL_MASTERY_FILES) + "/class.csv");
    for (std::size_t at = mastery.find(",103,Zhao,"); at != std::string::npos; at = mastery.find(",103,Zhao,", at))
        mastery.replace(at, 10, ",2147483647,Wangxiaohongxiaomingxiaohua,");
    folder.write("mastery.csv", mastery);
    launch_options options;
    options.arguments = GetParam().arguments;
    options.arguments.push_back("--report=html");
    options.environment = {{"LC_ALL", std::nullopt}, {"LC_CTYPE", "C.UTF-8"}, {"LC_MESSAGES", GetParam().messages}};
    const transcript run = run_piped(folder.path(), "", 20s, options);
    ASSERT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    folder.write("report.html", run.out);

    // A window of 900 pixels, and the page as printed on A4, whose text
    // between its margins of 15 mm is 180 mm, 680 pixels, wide.
    EXPECT_EQ(what_does_not_fit(*browser, folder, "900,1200", false), "fits") << "in a window of 900 pixels";
    EXPECT_EQ(what_does_not_fit(*browser, folder, "680,1200", true), "fits") << "on A4";

    // Printed on A4, each date and week of the page is whole in the PDF's
    // text, as often as the page shows it.
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no pdftotext on PATH (the README's test command installs Debian's poppler-utils)";
    const std::string pdf = (folder / "report.pdf").string();
    ASSERT_TRUE(run_browser(*browser, folder, "--print-to-pdf=" + pdf, (folder / "print.out").string(), "900,1200"))
        << folder.read("browser.log");
    const std::string command = "timeout 60 pdftotext -layout -enc UTF-8 " + pdf + " " + (folder / "report.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string printed = folder.read("report.txt");
    const parsed_page page(run.out);
    ASSERT_TRUE(page.ok());
    // What the page prints: its text but for the titles, which a pointer
    // shows.
    std::string shown;
    page.each_element([&shown](xmlNode* node) {
        if (parsed_page::name_of(node) != "title" && parsed_page::name_of(node) != "style")
            for (xmlNode* child = node->children; child; child = child->next)
                if (child->type == XML_TEXT_NODE)
                    shown += reinterpret_cast<const char*>(child->content) + std::string("\n");
    });
    static const std::regex date(R"(\d{4}-(\d\d-\d\d|W\d\d))");
    std::map<std::string, int> on_the_page;
    for (auto at = std::sregex_iterator(shown.begin(), shown.end(), date); at != std::sregex_iterator(); ++at)
        ++on_the_page[at->str()];
    std::map<std::string, int> on_paper;
    for (auto at = std::sregex_iterator(printed.begin(), printed.end(), date); at != std::sregex_iterator(); ++at)
        ++on_paper[at->str()];
    EXPECT_FALSE(on_the_page.empty() && std::string_view(GetParam().name) != "the_fixture");
    EXPECT_EQ(on_paper, on_the_page) << printed;
}

INSTANTIATE_TEST_SUITE_P(reports, page_widths, testing::ValuesIn(page_cases), case_name);

} // namespace

namespace {

// The first test of the kept history alone, on 2026-12-01, all right.
std::string first_test_of(const std::string& history)
{
    std::size_t end = 0;
    for (int line = 0; line < 11 && end != std::string::npos; ++line)
        end = history.find('\n', end + (line == 0 ? 0 : 1));
    return history.substr(0, end + 1);
}

std::string kept_history()
{
    return file_bytes(std::string(SUMDRILL_HISTORY_FILES) + "/class.csv");
}

// The kept history moved back before the fixed clock's day, as rows dated
// after today are left out: December 2026 as October 2023.
std::string history_before_the_fixed_clock(std::string history)
{
    for (std::size_t at = history.find("2026-12-"); at != std::string::npos; at = history.find("2026-12-", at))
        history.replace(at, 8, "2023-10-");
    return history;
}

// The line under the title, by the fixed clock: when the page was made,
// and the days of the history's tests, which the records don't have.
struct made_case {
    const char* name;
    std::string history; // none: no --history
    const char* messages;
    const char* line;
};

const made_case made_cases[] = {
    {"records_alone", "", "C", "Made 2023-11-15 06:13"},
    {"with_a_history", history_before_the_fixed_clock(kept_history()), "C",
     "Made 2023-11-15 06:13; tests from 2023-10-01 to 2023-10-23"},
    {"with_a_history_of_one_day", history_before_the_fixed_clock(first_test_of(kept_history())), "C",
     "Made 2023-11-15 06:13; tests on 2023-10-01"},
    {"in_chinese", history_before_the_fixed_clock(kept_history()), "zh_CN.UTF-8",
     "生成于 2023-11-15 06:13；测试日期 2023-10-01 至 2023-10-23"},
};

class made_line : public testing::TestWithParam<made_case> {};

TEST_P(made_line, says_when_and_which_days)
{
    SKIP_UNLESS_NATIVE_PROGRAM(); // the clock is fixed by a preloaded library
    scratch_dir folder;
    folder.write("class.dat", file_of({{"Wang", 4711, 50, "class3"}}));
    launch_options options;
    options.arguments = {"-f", "class.dat", "--report=html"};
    if (!GetParam().history.empty()) {
        folder.write("class.csv", GetParam().history);
        options.arguments.push_back("--history=class.csv");
    }
    options.environment = with_fixed_clock(
        {{"LC_ALL", std::nullopt}, {"LC_CTYPE", "C.UTF-8"}, {"LC_MESSAGES", GetParam().messages}});
    const transcript run = run_piped(folder.path(), "", 20s, options);
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    const parsed_page page(run.out);
    ASSERT_TRUE(page.ok());
    const std::vector<xmlNode*> made = page.find("p", "made");
    ASSERT_EQ(made.size(), 1u) << run.out;
    EXPECT_EQ(parsed_page::text_of(made.front()), GetParam().line);
    // Right under the title.
    EXPECT_NE(run.out.find("</h1>\n<p class=\"made\">"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(pages, made_line, testing::ValuesIn(made_cases), case_name);

// The weekly chart's scale spans its data, from the ten below the lowest
// week to the ten above the highest, its marks labelled and what it
// measures said, so that a change of a few points shows.
struct scale_case {
    const char* name;
    std::string history;
    std::vector<std::string> marks;
    int top_y;    // of the weeks' points, in the chart's units, whose
    int bottom_y; // scale runs from 220 at its lowest mark to 20 at its highest
};

const scale_case scale_cases[] = {
    // 86.7 is 26.7 of the 30 above 60: 220 - 178; 67.5 is 7.5: 220 - 50.
    {"weeks_of_86_7_and_67_5", kept_history(), {"60", "70", "80", "90"}, 42, 170},
    {"one_week_of_100", first_test_of(kept_history()), {"90", "95", "100"}, 20, 20},
};

class weekly_scale : public testing::TestWithParam<scale_case> {};

TEST_P(weekly_scale, spans_the_data)
{
    scratch_dir folder;
    folder.write("date.txt", "");
    folder.write("class.csv", GetParam().history);
    launch_options options;
    options.arguments = {"--report=html", "--history=class.csv"};
    options.environment = {{"LC_ALL", "C.UTF-8"}};
    const transcript run = run_piped(folder.path(), "", 20s, options);
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    const parsed_page page(run.out);
    ASSERT_TRUE(page.ok());
    const std::vector<xmlNode*> charts = page.find("svg");
    ASSERT_FALSE(charts.empty()) << run.out;
    std::vector<std::string> marks;
    for (xmlNode* mark : page.find("text", "tick"))
        marks.push_back(parsed_page::text_of(mark));
    EXPECT_EQ(marks, GetParam().marks) << run.out;
    const std::vector<xmlNode*> scale = page.find("text", "scale");
    ASSERT_EQ(scale.size(), 1u) << run.out;
    EXPECT_EQ(parsed_page::text_of(scale.front()), "mean score");
    std::vector<int> heights;
    for (xmlNode* point : page.find("circle"))
        heights.push_back(std::stoi(parsed_page::attribute(point, "cy")));
    ASSERT_FALSE(heights.empty());
    EXPECT_EQ(std::ranges::min(heights), GetParam().top_y) << run.out;
    EXPECT_EQ(std::ranges::max(heights), GetParam().bottom_y) << run.out;
}

INSTANTIATE_TEST_SUITE_P(charts, weekly_scale, testing::ValuesIn(scale_cases), case_name);

} // namespace
