#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/cases.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/records.h"
#include "support/texts.h"
#include "support/whole_test.h"

// --plain, for pupils who listen to the screen or read it in braille: each
// screen as lines, without control sequences and decoration, and a line
// before each key wait; the words otherwise those of the screens as ever.

namespace {

using namespace std::chrono_literals;
using ::test_cases::PrintTo;

// What a pupil hears of a text: its characters without the decoration
// (runs of two or more of - and |) and without white space, as the plain
// mode may end a line where a pipe's transcript runs a prompt and the
// next screen together.
std::string heard(std::string_view text)
{
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t run = at;
        while (run < text.size() && (text[run] == '-' || text[run] == '|') && text[run] == text[at])
            ++run;
        if (run - at >= 2)
            at = run;
        else if (std::string_view(" \t\r\n").find(text[at++]) == std::string_view::npos)
            kept += text[at - 1];
    }
    return kept;
}

std::string key_wait_line()
{
    return console("请按任意键继续\n");
}

// The text without its key waits' lines.
std::string without_key_waits(std::string text)
{
    const std::string line = key_wait_line();
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at))
        text.erase(at, line.size());
    return text;
}

struct plain_case {
    const char* name;
    const char* file; // in tests/transcripts/plain/, in UTF-8
    std::string typed;
    std::vector<std::string> arguments;
    std::function<void(scratch_dir&)> prepare = [](scratch_dir&) {};
    bool fixed_clock = false; // the whole test, native only
};

transcript run_case(const plain_case& each, bool plain)
{
    scratch_dir folder;
    each.prepare(folder);
    std::vector<std::string> arguments = each.arguments;
    if (plain)
        arguments.insert(arguments.begin(), "--plain");
    launch_options options;
    if (each.fixed_clock) {
        // In the locale of this run of the cases, not the build's.
        options = fixed_clock_options();
        options.before_exec = [fix = options.before_exec, locale = test_locale()] {
            fix();
            setenv("LC_ALL", locale.c_str(), 1);
        };
    }
    options.arguments = arguments;
    return run_piped(folder.path(), each.typed, 20s, options);
}

class plain_screens : public testing::TestWithParam<plain_case> {
protected:
    void SetUp() override
    {
        if (GetParam().fixed_clock && !native_program())
            GTEST_SKIP() << "the fixed clock needs the program built with the tests";
    }
};

TEST_P(plain_screens, are_the_kept_lines_without_any_control)
{
    const std::string kept = file_bytes(std::filesystem::path(SUMDRILL_TRANSCRIPTS) / "plain" / GetParam().file);
    ASSERT_FALSE(kept.empty()) << GetParam().file;
    EXPECT_EQ(kept.find('\033'), std::string::npos);
    const transcript run = run_case(GetParam(), true);
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
    EXPECT_EQ(run.out, console(kept));
    EXPECT_EQ(run.err, "");
}

TEST_P(plain_screens, say_the_words_of_the_screens_without_it)
{
    const transcript plain = run_case(GetParam(), true);
    const transcript usual = run_case(GetParam(), false);
    EXPECT_EQ(heard(without_key_waits(plain.out)), heard(usual.out)) << plain.out << "\n---\n" << usual.out;
}

void two_records_of_4711(scratch_dir& folder)
{
    folder.write("date.txt", file_of({{"Li", 4711, 90, "class4"}, {console("王芳"), 4711, 64, console("三班")}}));
}

void history_of_the_class(scratch_dir& folder)
{
    folder.write("history.csv", file_bytes(std::filesystem::path(SUMDRILL_MASTERY_FILES) / "class.csv"));
}

const plain_case plain_cases[] = {
    {"menu", "menu.txt", "0\n", {}},
    {"rules", "rules.txt", "1\n0\n", {}},
    {"whole_test", "whole_test.txt", whole_test_typed, {}, [](scratch_dir&) {}, true},
    // The first record offered is turned down, the second shown.
    {"search", "search.txt", "4\n4711\nn\ny\n0\n", {}, two_records_of_4711},
    {"search_finds_no_one", "search_finds_no_one.txt", "4\n5\n0\n", {}, two_records_of_4711},
    {"clearing", "clearing.txt", "3\n0\n", {}},
    // tests/mastery/class.csv's 105 on its last day: the facts due, then
    // new ones, a miss asked again three questions later, three times at
    // most (tests/practice_test.cpp has the same practice as a table).
    {"practice", "practice.txt", "105\n24\n30\n26\nx\n32\n6\n22\n34\n20\n37\n16\n26\n11\n",
     {"--practice", "--history=history.csv", "--fluent-seconds=30"}, history_of_the_class, true},
};

INSTANTIATE_TEST_SUITE_P(screens, plain_screens, testing::ValuesIn(plain_cases), case_name);

struct terminal_case {
    const char* name;
    const char* term;
};

class plain_on_a_terminal : public testing::TestWithParam<terminal_case> {};

// On a terminal of every kind: no control sequence at all, the key wait's
// line on the screen before the wait, and what the pupil types echoed
// on lines of its own, as in the kept rules.
TEST_P(plain_on_a_terminal, writes_lines_and_says_each_key_wait)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const std::filesystem::path kept = std::filesystem::path(SUMDRILL_TRANSCRIPTS) / "plain";
    const std::string menu = file_bytes(kept / "menu.txt");
    const std::string rules = file_bytes(kept / "rules.txt");
    // Through a pipe the rules start a line after the prompt; on a
    // terminal the echo of what is typed ends that line.
    ASSERT_TRUE(rules.starts_with(menu + "\n"));
    scratch_dir folder;
    launch_options options;
    options.link = link_kind::terminal;
    options.arguments = {"--plain"};
    options.environment = {{"TERM", GetParam().term}};
    program run(folder.path(), options);
    ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output();
    run.send("1\n");
    ASSERT_TRUE(run.wait_for(on_terminal(key_wait_line()))) << run.output();
    ASSERT_TRUE(waiting_for_key(run)) << run.output();
    run.send("x");
    ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output();
    run.send("0\n");
    const exit_result ended = run.wait_exit(5s);
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), on_terminal(console(menu + "1\n" + rules.substr(menu.size() + 1) + "0\n")));
}

INSTANTIATE_TEST_SUITE_P(terminals, plain_on_a_terminal,
                         testing::Values(terminal_case{"xterm", "xterm"}, terminal_case{"linux_console", "linux"},
                                         terminal_case{"screen", "screen"}),
                         case_name);

// The report's chart gives its figures, each band's tests of all those
// in the chart, in place of bars (the fixture's one score outside 0-100
// is in none).
TEST(plain_report, gives_the_chart_as_numbers)
{
    scratch_dir folder;
    folder.write("class.dat", fixture_file());
    launch_options options;
    options.arguments = {"--plain", "--report", "-f", "class.dat"};
    const transcript run = run_piped(folder.path(), "", 20s, options);
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
    EXPECT_NE(run.out.find("\n    0-9  1 of 12\n"
                           "  10-19  0 of 12\n"
                           "  20-29  1 of 12\n"
                           "  30-39  0 of 12\n"
                           "  40-49  0 of 12\n"
                           "  50-59  1 of 12\n"
                           "  60-69  3 of 12\n"
                           "  70-79  2 of 12\n"
                           "  80-89  2 of 12\n"
                           "  90-99  1 of 12\n"
                           "    100  1 of 12\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("##"), std::string::npos) << run.out;
}

} // namespace
