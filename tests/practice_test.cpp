#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/cases.h"
#include "support/driver.h"
#include "support/texts.h"
#include "support/kept_files.h"

// The practice chosen from what the history says a pupil knows, against
// tests/mastery/class.csv on its last day (2023-11-15 in Beijing, the
// clock fixed): the facts in the order asked, each typed right or wrong,
// a miss asked again three questions later and at most three times.

namespace {

using namespace std::chrono_literals;
using ::test_cases::PrintTo;

std::string kept_history()
{
    return kept_bytes(std::filesystem::path(SUMDRILL_MASTERY_FILES) / "class.csv");
}

launch_options on_the_last_day(std::vector<std::string> arguments)
{
    launch_options options;
    options.arguments = std::move(arguments);
    options.environment = {{"TZ", "CST-8"}};
    options.before_exec = [] {
        setenv("LD_PRELOAD", SUMDRILL_FIXED_CLOCK, 1);
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    };
    return options;
}

struct asked {
    const char* fact; // as the prompt shows it, without "="
    const char* typed;
    bool right;
};

struct practice_case {
    const char* name;
    const char* number;
    const char* words;
    std::vector<asked> questions;
    const char* mastered_and_fluent; // the closing line's two counts
};

// 105 practised only: five facts missed on five days (box 1, due), 14-8
// in box 2 and 19+1 in box 3 due, 45+5 in box 3 not due. The box 1 facts
// come oldest first, four of them; then the two due in higher boxes; then
// four new ones, as the test draws them for this second (41-4, 32-6,
// 26-10, 8+3), and no two of a kind side by side where it can be helped.
// 106 has nothing due: the ten facts the test draws for this second, none
// of which 106 has answered.
const practice_case practice_cases[] = {
    {"due_facts_then_new_ones_with_misses_asked_again", "105", "Liu class4",
     {{"21+3", "24", true},
      {"35-2", "30", false},
      {"22+4", "26", true},
      {"17+5", "x", false},
      {"35-2", "32", false}, // three questions after it was missed
      {"14-8", "6", true},
      {"17+5", "22", true},
      {"35-2", "34", false}, // the third ask, and the last
      {"19+1", "20", true},
      {"41-4", "37", true},
      {"26-10", "16", true},
      {"32-6", "26", true},
      {"8+3", "11", true}},
     "已掌握 3 道，熟练 7 道"},
    {"new_facts_as_the_test_draws_them_fill_the_rest", "106", "Sun class4",
     {{"41-4", "37", true},
      {"26-10", "16", true},
      {"32-6", "26", true},
      {"8+3", "11", true},
      {"9-7", "2", true},
      {"12-7", "5", true},
      {"44-3", "41", true},
      {"18+2", "20", true},
      {"30+4", "33", false},
      {"26+16", "42", true},
      {"30+4", "34", true}}, // as soon as there is no other
     "已掌握 2 道，熟练 11 道"},
};

int answer_to(const std::string& fact)
{
    const std::size_t sign = fact.find_first_of("+-", 1);
    const int first = std::stoi(fact.substr(0, sign));
    const int second = std::stoi(fact.substr(sign + 1));
    return fact[sign] == '+' ? first + second : first - second;
}

// What the screen shows of one question asked once.
std::string shown(int number, const asked& question)
{
    const std::string fact = question.fact;
    const bool subtraction = fact.find('-', 1) != std::string::npos;
    std::string out = "this is the " + std::to_string(number) + " question\n" + fact + "=";
    out += question.right ? "RIGHT" : "wroing\nanswer:" + std::to_string(answer_to(fact));
    out += subtraction ? "\n" : "";
    return out + " ---------------------------------------------------------------------\n    \n\n";
}

// The practice's rows, each without its time, its seconds and the id they
// share.
std::vector<std::string> rows_after(const std::string& history, std::size_t skip)
{
    static const std::regex row(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d,(.*),\d+\.\d,([0-9a-f]{32})\r)");
    std::vector<std::string> found;
    std::istringstream lines(history.substr(skip));
    std::string id;
    for (std::string line; std::getline(lines, line);) {
        std::smatch parts;
        const bool matched = std::regex_match(line, parts, row) && (id.empty() || parts[2] == id);
        found.push_back(matched ? parts[1].str() : "not a row of the practice: " + line);
        if (matched)
            id = parts[2];
    }
    return found;
}

class practice : public testing::TestWithParam<practice_case> {};

TEST_P(practice, asks_the_facts_the_model_chooses)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const practice_case& c = GetParam();
    scratch_dir folder;
    const std::string before = kept_history();
    folder.write("history.csv", before);
    std::string typed = std::string(c.number) + "\n";
    std::string expected = console("请输入学号：\n") + c.words + "\n";
    std::vector<std::string> rows;
    int right = 0;
    for (std::size_t i = 0; i < c.questions.size(); ++i) {
        const asked& q = c.questions[i];
        typed += std::string(q.typed) + "\n";
        expected += shown(static_cast<int>(i) + 1, q);
        right += q.right ? 1 : 0;
        std::string fact = q.fact;
        const std::size_t sign = fact.find_first_of("+-", 1);
        rows.push_back(std::string(c.number) + "," + std::string(c.words).replace(3, 1, ",") + ",practice,"
                       + std::to_string(i + 1) + "," + fact.substr(0, sign) + "," + fact[sign] + ","
                       + fact.substr(sign + 1) + "," + std::to_string(answer_to(fact)) + "," + q.typed + ",,,"
                       + (q.right ? "10" : "0"));
    }
    expected += console("练习结束：" + std::to_string(c.questions.size()) + " 道题，一次答对 " + std::to_string(right)
                        + " 道。\n" + c.mastered_and_fluent + "，共 1350 道。\n");

    const transcript run =
        run_piped(folder.path(), typed, 20s, on_the_last_day({"--practice", "--history=history.csv", "--fluent-seconds=30"}));
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    const std::string after = folder.read("history.csv");
    ASSERT_TRUE(after.starts_with(before));
    EXPECT_EQ(rows_after(after, before.size()), rows);
    EXPECT_FALSE(std::filesystem::exists(folder / "date.txt"));
}

INSTANTIATE_TEST_SUITE_P(class_history, practice, testing::ValuesIn(practice_cases), case_name);

// 107 has answered every fact, fluent twice today (box 2, due tomorrow),
// but 0+0, fluent three times (box 3, due in three days), and 49+1, once
// yesterday (box 1, due). No fact is new, so after the one due come the
// facts due soonest, in the order of the facts; 0+0 is not among them.
std::string every_fact_answered()
{
    std::string rows = kept_history();
    int question = 0;
    int practice = 0;
    auto add = [&](const std::string& day, int first, char sign, int second) {
        if (question == 900 || day.starts_with("2023-11-14")) {
            question = 0;
            ++practice;
        }
        const int answer = sign == '+' ? first + second : first - second;
        rows += day + std::to_string(practice) + "+08:00,107,Zhou,class4,practice," + std::to_string(++question) + ","
                + std::to_string(first) + "," + sign + "," + std::to_string(second) + "," + std::to_string(answer) + ","
                + std::to_string(answer) + ",,,10,1.0\r\n";
    };
    add("2023-11-14T12:00:0", 49, '+', 1);
    add("2023-11-14T12:00:0", 0, '+', 0);
    for (int round = 0; round < 2; ++round)
        for (const char sign : {'+', '-'})
            for (int first = 0; first < 50; ++first)
                for (int second = 0; second <= first && first + second <= 50; ++second)
                    if (!(first == 49 && second == 1 && sign == '+'))
                        add("2023-11-15T05:00:0", first, sign, second);
    return rows;
}

TEST(practice_of_every_fact, asks_those_due_then_those_due_soonest)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    folder.write("history.csv", every_fact_answered());
    const char* facts[] = {"49+1", "1+0", "1+1", "2+0", "2+1", "2+2", "3+0", "3+1", "3+2", "3+3"};
    std::string typed = "107\n";
    std::string expected = console("请输入学号：\n") + "Zhou class4\n";
    for (int i = 0; i < 10; ++i) {
        typed += std::to_string(answer_to(facts[i])) + "\n";
        expected += shown(i + 1, {facts[i], "", true});
    }
    const transcript run = run_piped(folder.path(), typed, 20s, on_the_last_day({"--practice", "--history=history.csv"}));
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    EXPECT_TRUE(run.out.starts_with(expected)) << run.out.substr(0, 2000);
}

// A number with no row in the history is no pupil to practise; nothing is
// asked and nothing written.
TEST(practice_of_no_one, finds_no_one_and_writes_nothing)
{
    {
        SCOPED_TRACE("no history yet");
        scratch_dir folder;
        launch_options options;
        options.arguments = {"--practice", "--history=history.csv"};
        const transcript run = run_piped(folder.path(), "105\n", 10s, options);
        EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
        EXPECT_EQ(run.out, console("请输入学号：\n") + search_not_found());
        EXPECT_FALSE(std::filesystem::exists(folder / "history.csv"));
    }
    for (const char* typed : {"4799\n", "x105\n", "105 2\n", "-105\n"}) {
        SCOPED_TRACE(typed);
        scratch_dir folder;
        const std::string before = kept_history();
        folder.write("history.csv", before);
        launch_options options;
        options.arguments = {"--practice", "--history=history.csv"};
        const transcript run = run_piped(folder.path(), typed, 10s, options);
        EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
        EXPECT_EQ(run.out, console("请输入学号：\n") + search_not_found());
        EXPECT_EQ(folder.read("history.csv"), before);
    }
}

// A practice whose rows could not be kept is refused before its first
// question, with one line and status 1.
TEST(practice_of_an_unwritable_history, is_refused_before_the_first_question)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    const std::string before = kept_history();
    folder.write("history.csv", before);
    std::filesystem::permissions(folder / "history.csv", std::filesystem::perms::owner_read | std::filesystem::perms::group_read
                                                             | std::filesystem::perms::others_read);
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    launch_options options;
    options.arguments = {"--practice", "--history=history.csv"};
    options.unprivileged = true;
    const transcript run = run_piped(folder.path(), "105\n21\n", 10s, options);
    EXPECT_TRUE(run.exit.exited && run.exit.code == 1) << describe(run.exit);
    EXPECT_EQ(run.out, console("请输入学号：\n"));
    EXPECT_TRUE(run.err.starts_with("sumdrill: history.csv: the history could not be written: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(folder.read("history.csv"), before);
}

} // namespace
