#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/cases.h"
#include "support/driver.h"
#include "support/texts.h"
#include "support/kept_files.h"

// A pupil's view of what they know (--progress), against
// tests/mastery/class.csv on its last day (2023-11-15 in Beijing, the clock
// fixed): 101 has mastered 12+5 and 40+5, knows 26 more additions without
// carrying, is learning 20+3, 8+3 and 9+7, and has nothing else; 102 knows
// a few facts of three kinds, each a bar of one block, and is learning five
// with borrowing. The screens as kept in tests/transcripts/progress_*.txt,
// in each encoding.

namespace {

using namespace std::chrono_literals;
using ::test_cases::PrintTo;

launch_options on_the_last_day(std::vector<std::string> arguments, const std::string& locale)
{
    launch_options options;
    options.arguments = std::move(arguments);
    options.environment = {{"TZ", "CST-8"}, {"LOCPATH", SUMDRILL_TEST_LOCALES}};
    options.before_exec = [locale] {
        setenv("LC_ALL", locale.c_str(), 1);
        setenv("LD_PRELOAD", SUMDRILL_FIXED_CLOCK, 1);
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    };
    return options;
}

struct locale_case {
    const char* name;
    const char* number;
    const char* locale;
    bool utf8; // else GBK, which GB18030 holds
};

const locale_case locale_cases[] = {
    {"gbk_in_the_c_locale", "101", "C", false},
    {"utf8", "101", "C.UTF-8", true},
    {"gb18030", "101", "zh_CN.GB18030", false},
    {"a_little_of_three_kinds_gbk", "102", "C", false},
    {"a_little_of_three_kinds_utf8", "102", "C.UTF-8", true},
};

class progress_screen : public testing::TestWithParam<locale_case> {};

TEST_P(progress_screen, shows_the_kinds_and_the_next_facts)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const locale_case& c = GetParam();
    if (std::string_view(c.locale).starts_with("zh_CN")
        && !std::filesystem::exists(std::filesystem::path(SUMDRILL_TEST_LOCALES) / c.locale))
        GTEST_SKIP() << "no " << c.locale << " made with localedef";
    scratch_dir folder;
    const std::string history = kept_bytes(std::string(SUMDRILL_MASTERY_FILES) + "/class.csv");
    folder.write("history.csv", history);
    const transcript run =
        run_piped(folder.path(), std::string(c.number) + "\n", 10s,
                  on_the_last_day({"--progress", "--history=history.csv"}, c.locale));
    const std::string kept = kept_bytes(std::string(SUMDRILL_TRANSCRIPTS) + "/progress_" + c.number + ".txt");
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    // The C locale's texts are the build's default encoding.
    const bool utf8 = c.utf8 || (std::string_view(c.locale) == "C" && utf8_texts_in(c.locale));
    EXPECT_EQ(run.out, utf8 ? kept : gbk(kept));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder.read("history.csv"), history);
}

INSTANTIATE_TEST_SUITE_P(encodings, progress_screen, testing::ValuesIn(locale_cases), case_name);

// The bar as words in the plain mode; the rest as it is.
TEST(progress_screen_plain, says_the_share_in_words)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    folder.write("history.csv", kept_bytes(std::string(SUMDRILL_MASTERY_FILES) + "/class.csv"));
    const transcript run = run_piped(folder.path(), "101\n", 10s,
                                     on_the_last_day({"--plain", "--progress", "--history=history.csv"}, "C.UTF-8"));
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    EXPECT_NE(run.out.find("\n不进位加法 28 of 422 已掌握 2，熟练 26，学习中 1，新 393\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n退位减法   0 of 238 已掌握 0"), std::string::npos) << run.out;
}

// A number with no row finds no one, as the practice does.
TEST(progress_of_no_one, finds_no_one)
{
    scratch_dir folder;
    folder.write("history.csv", kept_bytes(std::string(SUMDRILL_MASTERY_FILES) + "/class.csv"));
    launch_options options;
    options.arguments = {"--progress", "--history=history.csv"};
    const transcript run = run_piped(folder.path(), "4799\n", 10s, options);
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
    EXPECT_EQ(run.out, console("请输入学号：\n") + search_not_found());
}

TEST(progress_without_a_history, is_refused)
{
    scratch_dir folder;
    launch_options options;
    options.arguments = {"--progress"};
    const transcript run = run_piped(folder.path(), "", 10s, options);
    EXPECT_TRUE(run.exit.exited && run.exit.code == 1) << describe(run.exit);
    EXPECT_TRUE(run.err.starts_with("sumdrill: option '--progress' needs '--history=HISTORY'\nusage:")) << run.err;
    EXPECT_EQ(run.out, "");
}

} // namespace
