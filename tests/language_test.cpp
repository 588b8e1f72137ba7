#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string_view>
#include <string>
#include <vector>

#include "reports/labels.h"
#include "support/cases.h"
#include "support/driver.h"
#include "support/page.h"
#include "support/records.h"
#include "support/report_runs.h"

// The teacher's language: every word of the report, its history's
// sections too, from the one label table, and English that counts right.

namespace {

using ::test_cases::PrintTo;
using namespace std::chrono_literals;

std::string kept_history(const std::string& name)
{
    const std::string bytes = file_bytes(std::string(SUMDRILL_HISTORY_FILES) + "/" + name);
    if (bytes.empty())
        ADD_FAILURE() << "no " << SUMDRILL_HISTORY_FILES << "/" << name;
    return bytes;
}

// Messages in `messages`, words written in UTF-8.
std::vector<environment_entry> messages_in(const char* messages)
{
    return {{"LC_ALL", std::nullopt}, {"LC_CTYPE", "C.UTF-8"}, {"LC_MESSAGES", messages}};
}

transcript report_of(const scratch_dir& folder, std::vector<std::string> arguments, const char* messages)
{
    launch_options options;
    options.arguments = std::move(arguments);
    options.environment = messages_in(messages);
    return run_piped(folder.path(), "", 20s, options);
}

// Every run of two Latin letters or more that is no rank word: the rank
// words stay as the test shows them, in any language.
std::vector<std::string> english_words(const std::string& text)
{
    static const std::set<std::string> rank_words = {"SMART", "GOOD", "OK", "PASS", "TRY", "AGAIN"};
    static const std::regex word("[A-Za-z]{2,}");
    std::vector<std::string> found;
    for (auto at = std::sregex_iterator(text.begin(), text.end(), word); at != std::sregex_iterator(); ++at)
        if (!rank_words.contains(at->str()))
            found.push_back(at->str());
    return found;
}

// What a reader of the page sees or hears: its text, but for the style
// sheet, and the titles and labels of its elements.
std::string page_text(const std::string& html)
{
    const parsed_page page(html);
    if (!page.ok())
        return "not a page: " + html;
    std::string text;
    page.each_element([&text](xmlNode* node) {
        if (parsed_page::name_of(node) == "style")
            return;
        for (xmlNode* child = node->children; child; child = child->next)
            if (child->type == XML_TEXT_NODE)
                text += reinterpret_cast<const char*>(child->content) + std::string("\n");
        for (const char* name : {"title", "aria-label", "alt"})
            text += parsed_page::attribute(node, name) + "\n";
    });
    return text;
}

// The kept history with every word a pupil typed in Chinese, so that a
// Latin word in its report can only be one of the report's own.
std::string history_in_chinese(std::string history)
{
    for (const auto& [latin, chinese] : {std::pair{"\"a<b,c\"", "四班"}, std::pair{"'=SUM(A1)", "赵六"},
                                         std::pair{"Wang", "王五"}, std::pair{"class3", "三班"}})
        for (std::size_t at = history.find(latin); at != std::string::npos; at = history.find(latin))
            history.replace(at, std::string_view(latin).size(), chinese);
    return history;
}

// The first test of the kept history alone: every fact right at the first
// try, and nobody who needs help.
std::string history_of_one_perfect_test(const std::string& history)
{
    std::istringstream lines(history);
    std::string line;
    std::string kept;
    for (int i = 0; i < 11 && std::getline(lines, line); ++i)
        kept += line + "\n";
    return kept;
}

struct chinese_case {
    const char* name;
    std::string history; // made from the kept one
    std::vector<const char*> must_hold; // each section that must be there
};

class chinese_report : public testing::TestWithParam<chinese_case> {};

// Two classes with a warning, a score outside and a mark, and a history
// with every kind of section and reason, or one with none to give: no
// English word is left in the text or on the page.
TEST_P(chinese_report, has_no_english_word)
{
    SKIP_UNLESS_NATIVE_PROGRAM(); // the Windows program's words are in the console's code page
    scratch_dir folder;
    folder.write("一班", file_of({{"王芳", 5005, 90, "四班"}, {"李娜", 5005, 40, "四班"}, {"张三", 5006, 101, "四班"}}));
    folder.write("二班", file_of({{"赵六", 6001, 75, "五班"}}));
    folder.write("历史", history_in_chinese(GetParam().history));
    for (const char* format : {"--report", "--report=html"}) {
        SCOPED_TRACE(format);
        const transcript run = report_of(folder, {"-f", "一班", "-f", "二班", format, "--history=历史"}, "zh_CN.UTF-8");
        EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
        const std::string shown = std::string_view(format) == "--report" ? run.out : page_text(run.out);
        for (const char* section : GetParam().must_hold)
            EXPECT_NE(shown.find(section), std::string::npos) << section << " in\n" << shown;
        EXPECT_EQ(english_words(shown), std::vector<std::string>{}) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(
    histories, chinese_report,
    testing::Values(chinese_case{"with_every_section", kept_history("class.csv"),
                                 {"全部文件", "注意", "进步情况", "最常答错的题", "低于 60 分", "最高 100", "20 天没有测试",
                                  "每周成绩"}},
                    chinese_case{"with_nothing_missed", history_of_one_perfect_test(kept_history("class.csv")),
                                 {"无：每道题第一次都答对了。", "无。"}}),
    case_name);

// The history's sections of the kept history in Chinese, as kept.
TEST(chinese_report, history_sections_are_as_kept)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    folder.write("date.txt", "");
    folder.write("class.csv", kept_history("class.csv"));
    const struct {
        const char* format;
        const char* from;
        const char* kept;
    } outputs[] = {{"--report", "\n历史文件", "class_report.zh.txt"},
                   {"--report=html", "<p class=\"file\">历史文件", "class_report.zh.html"}};
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.format);
        const transcript run = report_of(folder, {output.format, "--history=class.csv"}, "zh_CN.UTF-8");
        EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
        std::string sections = run.out.substr(std::min(run.out.find(output.from), run.out.size()));
        if (std::string_view(output.format) == "--report")
            sections.erase(0, 1);
        else
            sections.erase(std::min(sections.rfind("</body>"), sections.size()));
        EXPECT_EQ(sections, kept_history(output.kept));
    }
}

// Each label has both its words, and the Chinese ones are Chinese: a
// label left out of the table, or left in English, fails here before any
// report shows it.
TEST(label_table, has_every_label_in_both_languages)
{
    for (std::size_t i = 0; i < label_count(); ++i) {
        const auto which = static_cast<label>(i);
        SCOPED_TRACE("label " + std::to_string(i) + ": " + text_of(which, language::english));
        EXPECT_FALSE(text_of(which, language::english).empty());
        const std::string chinese = text_of(which, language::chinese);
        EXPECT_FALSE(chinese.empty());
        EXPECT_NE(chinese, text_of(which, language::english));
        EXPECT_EQ(english_words(chinese), std::vector<std::string>{});
    }
}

// English that counts right: a count of one takes the singular, in every
// message that counts.
struct count_case {
    const char* name;
    std::string file;
    const char* output;
    std::string said; // in the output, or on standard error
};

const std::vector<stored_record> one_old_record = {{"Ma", 12, 10, "g3"}};

const count_case count_cases[] = {
    {"one_record_one_score_one_byte_in_the_warning", text_mode(file_of(one_old_record)), "--report=html",
     "old.txt looks like a file of the old text-mode program: 1 record holds the bytes 0D 0A and 1 score is "
     "outside 0-100, and its last 1 byte is less than a record."},
    {"one_byte_left_out_of_the_text", file_of({{"Li", 10, 80, "g3"}}) + "x", "--report",
     "sumdrill: old.txt: the last 1 byte is less than a record and was left out\n"},
    {"one_byte_left_out_of_the_page", file_of({{"Li", 10, 80, "g3"}}) + "x", "--report=html",
     "sumdrill: old.txt: the last 1 byte is less than a record and was left out\n"},
    {"one_byte_left_out_of_the_export", file_of({{"Li", 10, 80, "g3"}}) + "x", "--export",
     "sumdrill: old.txt: the last 1 byte is less than a record and was left out\n"},
};

class counts : public testing::TestWithParam<count_case> {};

TEST_P(counts, take_the_singular_for_one)
{
    scratch_dir folder;
    folder.write("old.txt", GetParam().file);
    const transcript run = report_of(folder, {"-f", "old.txt", GetParam().output}, "C");
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    EXPECT_NE((run.out + run.err).find(GetParam().said), std::string::npos) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(messages, counts, testing::ValuesIn(count_cases), case_name);

} // namespace
