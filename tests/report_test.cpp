#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report_fixture.h"
#include "support/browser.h"
#include "support/cases.h"
#include "support/csv.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/made_line.h"
#include "support/page.h"
#include "support/records.h"
#include "support/texts.h"

// The fixture's outputs against the files kept in tests/reports/, and the
// page: no markup of the words, every row of a long class, the words'
// language, and the page as the browser builds and draws it.

namespace {

using ::test_cases::PrintTo;

// The fixture's record file, under a name that looks like markup.
const char* const fixture_name = "&lt;b&gt;4a&4b's.dat";

// The outputs of the fixture, each against a file kept in tests/reports/,
// made once from a run and checked line by line by hand. The files are
// UTF-8; a text report where the console is GBK is kept in UTF-8 too, and
// turned into GBK here.
struct literal_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* locale;    // LC_ALL
    const char* kept;      // the file, where the console's texts are UTF-8
    const char* kept_gbk;  // where they are GBK; nullptr: the same
    unsigned short columns = 0; // on a terminal this wide; 0: through pipes
    const char* messages = nullptr; // LC_MESSAGES, with `locale` as LC_CTYPE and no LC_ALL
};

const literal_case literal_cases[] = {
    {"csv", {"--export"}, "C", "fixture.csv", nullptr},
    {"text_in_the_builds_encoding", {"--report"}, "C", "fixture.txt", "fixture.gbk.txt"},
    {"text_in_utf8", {"--report"}, "C.UTF-8", "fixture.txt", nullptr},
    {"text_50_columns_wide", {"--report"}, "C.UTF-8", "fixture_50.txt", nullptr, 50},
    {"page", {"--report=html"}, "C", "fixture.html", nullptr},
    {"chinese_text_in_the_builds_encoding", {"--report"}, "C", "fixture.zh.txt", "fixture.zh.gbk.txt", 0, "zh_CN"},
    {"chinese_text_in_utf8", {"--report"}, "C.UTF-8", "fixture.zh.txt", nullptr, 0, "zh_CN.UTF-8"},
    {"chinese_page", {"--report=html"}, "C", "fixture.zh.html", nullptr, 0, "zh_CN.GBK"},
};

std::vector<environment_entry> locale_of(const literal_case& c)
{
    if (!c.messages)
        return {{"LC_ALL", c.locale}};
    return {{"LC_ALL", std::nullopt}, {"LC_CTYPE", c.locale}, {"LC_MESSAGES", c.messages}};
}

class literal_outputs : public reports, public testing::WithParamInterface<literal_case> {};

std::string kept_file(const std::string& name)
{
    return file_bytes(std::string(SUMDRILL_KEPT_REPORTS) + "/" + name);
}

TEST_P(literal_outputs, are_the_kept_files_byte_for_byte)
{
    const literal_case& c = GetParam();
    const bool utf8 = utf8_texts_in(c.locale);
    if (c.columns != 0)
        SKIP_UNLESS_NATIVE_PROGRAM();
    if (windows_program() && (std::string_view(c.locale) != "C" || c.messages))
        GTEST_SKIP() << "the Windows program takes its encoding from the console's code page, not the locale";
    folder.write(fixture_name, fixture_file());
    std::vector<std::string> arguments = {"-f", fixture_name};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    std::string got;
    if (c.columns == 0) {
        // The page says when it was made: by the fixed clock, or as if by
        // it where the program's clock can't be fixed.
        const bool page = c.arguments.front() == "--report=html";
        got = output_of(arguments, page && native_program() ? with_fixed_clock(locale_of(c)) : locale_of(c));
        if (page && !native_program())
            got = with_fixed_made_time(got);
        if (c.arguments.front() == "--export") {
            got = as_sent(got);
            if (windows_program() && got.starts_with(bom))
                got.erase(0, bom.size());
        }
    } else {
        launch_options options;
        options.link = link_kind::terminal;
        options.columns = c.columns;
        options.arguments = arguments;
        options.environment = locale_of(c);
        program run(folder.path(), options);
        const exit_result ended = run.wait_exit();
        EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
        got = run.output();
        std::erase(got, '\r');
    }
    const std::string kept = kept_file(c.kept_gbk && !utf8 ? c.kept_gbk : c.kept);
    EXPECT_FALSE(kept.empty()) << "no " << SUMDRILL_KEPT_REPORTS << "/" << c.kept;
    const std::string expected = c.kept_gbk && !utf8 ? gbk(kept) : kept;
    if (got != expected) {
        // What it wrote, to look at beside the kept file.
        std::filesystem::create_directories(SUMDRILL_GOT_REPORTS);
        std::ofstream(std::string(SUMDRILL_GOT_REPORTS) + "/" + c.name, std::ios::binary) << got;
    }
    EXPECT_EQ(got, expected) << "what it wrote is in " << SUMDRILL_GOT_REPORTS << "/" << c.name;
}

INSTANTIATE_TEST_SUITE_P(fixture, literal_outputs, testing::ValuesIn(literal_cases), case_name);

// The page of the fixture holds every word as text, and no markup but
// its own.
TEST_F(reports, page_holds_no_markup_of_the_words)
{
    folder.write(fixture_name, fixture_file());
    const std::string html = output_of({"-f", fixture_name, "--report=html"});
    const parsed_page page(html);
    ASSERT_TRUE(page.ok()) << html;
    expect_only_the_pages_own_markup(page);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(student_rows(page).size(), 12u) << html; // 13 records, two of number 300
}

// The rank words of the rules, for scores from 0 to 100.
std::string rank_of(int score)
{
    return score >= 90 ? "SMART" : score >= 80 ? "GOOD" : score >= 70 ? "OK" : score >= 60 ? "PASS" : "TRY AGAIN";
}

// A class whose page is longer than one write of its output (64 KiB):
// every row comes once, in order, and the page ends as a page does.
TEST_F(reports, page_of_many_students_has_every_row_in_order)
{
    std::vector<stored_record> records;
    for (int i = 0; i < 1500; ++i)
        records.push_back({"pupil" + std::to_string(i), 5000 + i, i % 101, "class4"});
    folder.write("class.dat", file_of(records));
    const std::string html = output_of({"-f", "class.dat", "--report=html"});
    ASSERT_GT(html.size(), 3u << 16);
    EXPECT_TRUE(html.ends_with("</table>\n<p class=\"note\">* latest score below 60</p>\n</main>\n</body>\n</html>\n"))
        << html.substr(html.size() - 200);
    const parsed_page page(html);
    ASSERT_TRUE(page.ok());
    const auto rows = student_rows(page);
    ASSERT_EQ(rows.size(), records.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string score = std::to_string(records[i].score);
        const std::string mark = records[i].score < 60 ? "*" : "";
        ASSERT_EQ(rows[i], (std::vector<std::string>{mark, std::to_string(records[i].number), "1", score, score,
                                                      score + ".0", rank_of(records[i].score), records[i].text1,
                                                      "class4"}));
    }
}

// A word is marked Chinese on the page only when it has Han characters.
TEST_F(reports, page_marks_only_words_with_han_characters_as_chinese)
{
    folder.write("class.dat", file_of({{"Tom", 1, 80, "Latin"}, {"王芳", 2, 80, "中文"}, {"Tom王", 3, 80, "mixed"}}));
    const parsed_page page(output_of({"-f", "class.dat", "--report=html"}));
    std::vector<std::string> languages;
    for (xmlNode* table : page.find("table", "students"))
        for (xmlNode* body : parsed_page::children(table, "tbody"))
            for (xmlNode* row : parsed_page::children(body, "tr")) {
                const auto cells = parsed_page::children(row, "td");
                ASSERT_EQ(cells.size(), 9u);
                languages.push_back(parsed_page::attribute(cells[7], "lang") + "/"
                                    + parsed_page::attribute(cells[8], "lang"));
            }
    EXPECT_EQ(languages, (std::vector<std::string>{"/", "zh/zh", "zh/"}));
}

// The browser builds the page's table and chart, and draws them.
TEST_F(reports, browser_shows_the_table_and_the_chart)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const std::optional<std::string> browser = find_browser();
    if (!browser)
        GTEST_SKIP() << "no chromium on PATH (the README's test command installs Debian's chromium)";
    folder.write("class.dat", fixture_file());
    folder.write("report.html", output_of({"-f", "class.dat", "--report=html"}));

    ASSERT_TRUE(run_browser(*browser, folder, "--dump-dom", (folder / "dom.html").string()))
        << folder.read("browser.log");
    const std::string dom = folder.read("dom.html");
    const parsed_page page(dom);
    ASSERT_TRUE(page.ok()) << dom;
    // As the page's own cells and bars, which the kept page pins.
    const parsed_page kept(kept_file("fixture.html"));
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(student_rows(page), student_rows(kept)) << dom;
    EXPECT_EQ(page.find("rect", "bar").size(), kept.find("rect", "bar").size()) << dom;
    EXPECT_TRUE(page.find("script").empty());

    const std::string shot = (folder / "report.png").string();
    ASSERT_TRUE(run_browser(*browser, folder, "--screenshot=" + shot, (folder / "screenshot.out").string()))
        << folder.read("browser.log");
    const std::optional<picture> seen = look_at(shot);
    ASSERT_TRUE(seen) << "no PNG at " << shot;
    EXPECT_EQ(seen->pixels, 1000u * 1400u);
    EXPECT_GT(seen->colours, 2u);
    // Text, rules and bars cover well over a hundredth of the page.
    EXPECT_GT(seen->unlike_the_first, seen->pixels / 100);
}

} // namespace
