/*
 * Checks the model from its smallest rules up to a whole history. Tables made by hand go straight
 * to the functions that judge an answer, number a fact, tell its kind, and move a fact_memory
 * through its states and boxes. Then fixture_pupil reads class.csv into a mastery_model, and
 * single pupils' facts, tallies and practice counts are compared with known values. The last table
 * runs the program itself for the option that sets the seconds of a fluent answer. A test builds
 * its own memory, model or folder, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "history/history_time.h"
#include "mastery/fact_memory.h"
#include "mastery/facts.h"
#include "mastery/pupil_model.h"
#include "support/cases.h"
#include "support/driver.h"
#include "support/scratch.h"

// The model of what a pupil knows, fact by fact: the rules as a table of
// answers written by hand, and tests/mastery/class.csv, a small class's
// history in which every pupil shows one thing, read as the program reads
// it, on its last day.

namespace {

using ::test_cases::PrintTo;

// Gives the day as the number the model counts in, so the tables can hold plain days of the month.
std::int64_t nov(int day)
{
    return days_from_civil(2023, 11, day);
}

struct answered {
    answer_kind answer;
    int day; // of November 2023
};

// Mastered takes a fluent last answer and two fluent ones on different dates among the last three:
// fluent, missed, fluent on the 9th, 10th and 11th is enough. A last answer that is slow or missed
// means learning, even after fluent ones on two dates.
struct rule_case {
    const char* name;
    std::vector<answered> answers;
    fact_state state;
    int box;
    int due; // of November 2023
};

constexpr answer_kind F = answer_kind::fluent;
constexpr answer_kind S = answer_kind::slow;
constexpr answer_kind M = answer_kind::missed;

// A first answer lands in box 1 whatever it was. After that fluent goes up a box, to 5 at most,
// slow stays, and missed goes back to 1. The due day is the last answer's day plus 0, 1, 3, 7 or
// 21 for boxes 1 to 5: fluent on the 1st to the 4th is box 4, due on 4+7=11.
const rule_case rule_cases[] = {
    {"one_fluent_answer_is_box_1", {{F, 10}}, fact_state::fluent, 1, 10},
    {"one_slow_answer_is_learning", {{S, 10}}, fact_state::learning, 1, 10},
    {"one_missed_answer_is_learning", {{M, 10}}, fact_state::learning, 1, 10},
    {"fluent_on_two_dates_is_mastered", {{F, 10}, {F, 11}}, fact_state::mastered, 2, 12},
    {"fluent_twice_on_one_date_is_not_mastered", {{F, 10}, {F, 10}}, fact_state::fluent, 2, 11},
    {"slow_leaves_the_box", {{F, 10}, {F, 11}, {S, 12}}, fact_state::learning, 2, 13},
    {"missed_sends_it_back_to_box_1", {{F, 10}, {F, 11}, {F, 12}, {M, 13}}, fact_state::learning, 1, 13},
    {"missed_then_fluent_is_box_2", {{F, 10}, {M, 10}, {F, 10}}, fact_state::fluent, 2, 11},
    {"two_of_the_last_three_across_dates", {{F, 9}, {M, 10}, {F, 11}}, fact_state::mastered, 2, 12},
    {"a_fourth_answer_back_is_forgotten", {{F, 9}, {M, 11}, {M, 11}, {F, 11}}, fact_state::fluent, 2, 12},
    {"two_fluent_answers_today_and_an_older_slow", {{S, 9}, {F, 11}, {F, 11}}, fact_state::fluent, 3, 14},
    {"box_5_is_the_top_and_comes_back_in_21_days",
     {{F, 1}, {F, 2}, {F, 3}, {F, 4}, {F, 5}, {F, 6}}, fact_state::mastered, 5, 27},
    {"box_4_comes_back_in_7_days", {{F, 1}, {F, 2}, {F, 3}, {F, 4}}, fact_state::mastered, 4, 11},
    {"box_3_comes_back_in_3_days", {{F, 1}, {S, 2}, {F, 3}, {F, 4}}, fact_state::mastered, 3, 7},
};

class rules : public testing::TestWithParam<rule_case> {};

TEST_P(rules, give_the_state_box_and_due_date)
{
    const rule_case& c = GetParam();
    fact_memory memory;
    // The answers go in by date, oldest first, because the box depends on the order of the steps
    // and the state on which answers came last.
    for (const answered& each : c.answers)
        remember(memory, each.answer, nov(each.day));
    EXPECT_EQ(state_of(memory), c.state);
    EXPECT_EQ(memory.box, c.box);
    EXPECT_EQ(date_of(due_day(memory)), date_of(nov(c.due)));
}

INSTANTIATE_TEST_SUITE_P(answers, rules, testing::ValuesIn(rule_cases), case_name);

// A plain TEST can use the fixture's name here, since gtest runs the instantiated cases under
// answers/rules.
TEST(rules, a_fact_never_answered_is_new_and_never_due)
{
    const fact_memory memory;
    EXPECT_EQ(state_of(memory), fact_state::new_fact);
    EXPECT_FALSE(is_due(memory, nov(30)));
}

struct judge_case {
    const char* name;
    int points;
    int tenths;
    int fluent_seconds;
    answer_kind answer;
};

// The limit belongs to fluent: with 3 s, 30 tenths are fluent and 31 are slow. Time counts just
// for 10 points; 7 points in 1 s are still missed, because the answer was not right at once.
const judge_case judge_cases[] = {
    {"right_at_once_within_3_s", 10, 30, 3, F},
    {"right_at_once_just_past_3_s", 10, 31, 3, S},
    {"right_at_the_second_try_fast", 7, 10, 3, M},
    {"never_right", 0, 10, 3, M},
    {"past_3_s_within_5_s", 10, 45, 5, F},
    {"past_1_s", 10, 11, 1, S},
    {"within_30_s", 10, 300, 30, F},
};

class judging : public testing::TestWithParam<judge_case> {};

TEST_P(judging, an_answer_by_its_points_and_seconds)
{
    const judge_case& c = GetParam();
    EXPECT_EQ(judge_answer(c.points, c.tenths, c.fluent_seconds), c.answer);
}

INSTANTIATE_TEST_SUITE_P(answers, judging, testing::ValuesIn(judge_cases), case_name);

struct kind_case {
    const char* name;
    fact question;
    fact_kind kind;
};

// 26+16 carries, as 6+6 is 12. 23-3 does not borrow, as 3 is not below 3, but 20-3 does, as 0 is.
const kind_case kind_cases[] = {
    {"ones_below_ten", {4, '+', 5}, fact_kind::addition},
    {"ones_make_ten", {5, '+', 5}, fact_kind::addition_carrying},
    {"tens_and_ones_carrying", {26, '+', 16}, fact_kind::addition_carrying},
    {"tens_without_carrying", {40, '+', 5}, fact_kind::addition},
    {"ones_equal", {23, '-', 3}, fact_kind::subtraction},
    {"nothing_from_nothing", {0, '-', 0}, fact_kind::subtraction},
    {"ones_smaller", {20, '-', 3}, fact_kind::subtraction_borrowing},
    {"tens_from_ones", {31, '-', 9}, fact_kind::subtraction_borrowing},
};

class kinds : public testing::TestWithParam<kind_case> {};

TEST_P(kinds, by_the_ones_digits)
{
    EXPECT_EQ(kind_of(GetParam().question), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(facts, kinds, testing::ValuesIn(kind_cases), case_name);

// Every fact is a question the generator accepts, each once.
TEST(facts, are_the_accepted_pairs_with_either_operation)
{
    int found = 0;
    // Both ranges run past the ends, so pairs just outside are shown to get a negative index.
    for (int first = -1; first <= 51; ++first)
        for (int second = -1; second <= 51; ++second)
            for (const char operation : {'+', '-'}) {
                // The sum's limit holds for subtraction too: 49-2 is no fact, because 49 and 2
                // make 51. A second number no larger than the first keeps differences from going
                // below 0.
                const bool accepted = first >= 0 && first <= 49 && second >= 0 && second <= first && first + second <= 50;
                const int index = fact_index(first, operation, second);
                ASSERT_EQ(index >= 0, accepted) << first << operation << second;
                if (!accepted)
                    continue;
                ++found;
                // Two pairs with the same index could not both get their own text back, so this
                // also shows that no index is given twice.
                const fact back = fact_at(index);
                ASSERT_EQ(fact_text(back), std::to_string(first) + operation + std::to_string(second));
            }
    // First numbers 0 to 25 allow 1 to 26 second numbers, 351 pairs; 26 to 49 allow 25 down to 2,
    // 324 pairs. That is 675, doubled by the two operations.
    EXPECT_EQ(found, 1350);
    // Additions come first and end at 674, and subtractions follow from 675.
    EXPECT_EQ(fact_index(49, '+', 1), 674);
    EXPECT_EQ(fact_index(0, '-', 0), 675);
}

// The class's history on its last day, 2023-11-15 (local), each pupil's
// facts as a teacher would work them out from the rows.
struct fixture_case {
    const char* name;
    std::int32_t number;
    fact question;
    fact_state state;
    int box;
    int due; // of November 2023; 0 for a new fact
};

const fixture_case fixture_cases[] = {
    {"fluent_on_the_13th_and_14th_mastered_due_today", 101, {12, '+', 5}, fact_state::mastered, 2, 15},
    {"fluent_three_days_mastered_not_due", 101, {40, '+', 5}, fact_state::mastered, 3, 17},
    {"fluent_twice_today_only_fluent", 101, {12, '+', 6}, fact_state::fluent, 2, 16},
    {"slow_once_learning", 101, {8, '+', 3}, fact_state::learning, 1, 15},
    {"slow_after_fluent_keeps_box_2", 101, {20, '+', 3}, fact_state::learning, 2, 16},
    {"missed_then_fluent_box_back_to_1_then_2", 101, {30, '+', 4}, fact_state::fluent, 2, 15},
    {"missed_once_learning", 101, {9, '+', 7}, fact_state::learning, 1, 14},
    {"never_asked_new", 101, {49, '+', 1}, fact_state::new_fact, 0, 0},
    {"borrowing_missed", 102, {23, '-', 7}, fact_state::learning, 1, 13},
    {"slow_pupil_right_but_slow", 103, {12, '+', 5}, fact_state::learning, 1, 14},
    {"practised_then_fluent_on_another_date", 104, {9, '+', 6}, fact_state::mastered, 3, 17},
};

class class_history : public testing::TestWithParam<fixture_case> {};

// The pointer leads into the model, which has to outlive it, and callers check it for null before
// use. The checks are EXPECT because gtest's ASSERT returns without a value, which a function with
// a result does not allow.
pupil_mastery* fixture_pupil(mastery_model& model, std::int32_t number)
{
    const history_reading reading = read_mastery(std::string(SUMDRILL_MASTERY_FILES) + "/class.csv", model);
    EXPECT_FALSE(reading.failed) << reading.failed.why();
    EXPECT_EQ(reading.left_out, 0U);
    return model.find(number);
}

TEST_P(class_history, gives_each_pupils_fact_its_state_and_box)
{
    const fixture_case& c = GetParam();
    mastery_model model(default_fluent_seconds);
    const pupil_mastery* pupil = fixture_pupil(model, c.number);
    ASSERT_NE(pupil, nullptr);
    const int index = fact_index(c.question.first, c.question.operation, c.question.second);
    // Checked before the cast below, which would turn a negative index into a huge one.
    ASSERT_GE(index, 0) << "not a fact the test asks";
    const fact_memory& memory = pupil->facts[static_cast<std::size_t>(index)];
    EXPECT_EQ(state_of(memory), c.state);
    EXPECT_EQ(memory.box, c.box);
    // A new fact has no answer to count days from, so its dates are not compared. The 15th is the
    // history's last day, and a fact due on that very day counts as due.
    if (c.due != 0) {
        EXPECT_EQ(date_of(due_day(memory)), date_of(nov(c.due)));
        EXPECT_EQ(is_due(memory, nov(15)), c.due <= 15);
    }
}

INSTANTIATE_TEST_SUITE_P(fixture, class_history, testing::ValuesIn(fixture_cases), case_name);

// 102 missed every subtraction with borrowing and nothing else; 103 took
// 13 s over every question; 104's practice came between two tests.
TEST(class_history, tallies_kinds_times_and_practice)
{
    // The file is read once, for 102; the other two pupils are then found in the same model.
    mastery_model model(default_fluent_seconds);
    const pupil_mastery* borrower = fixture_pupil(model, 102);
    ASSERT_NE(borrower, nullptr);
    const kind_tally& borrowing = borrower->kinds[static_cast<int>(fact_kind::subtraction_borrowing)];
    EXPECT_EQ(borrowing.answers, 5U);
    EXPECT_EQ(borrowing.right_at_once, 0U);
    EXPECT_EQ(median_tenths(borrowing.times), 35);
    EXPECT_EQ(borrower->kinds[static_cast<int>(fact_kind::addition_carrying)].right_at_once, 2U);

    const pupil_mastery* slow = model.find(103);
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(median_tenths(slow->kinds[static_cast<int>(fact_kind::subtraction)].times), 130);
    EXPECT_EQ(count_states(*slow)[static_cast<int>(fact_state::learning)], 10);

    const pupil_mastery* practiser = model.find(104);
    ASSERT_NE(practiser, nullptr);
    EXPECT_EQ(practiser->practices, 1U);
    EXPECT_EQ(practiser->practice_questions, 4U);
    EXPECT_EQ(practiser->tests_after_practice, 3U);
    EXPECT_EQ(practiser->right_after_practice, 3U);
    // Before the practice 104 had missed 8+7 in a test and had 11+2 right, so the two facts show
    // both values of the count.
    EXPECT_EQ(practiser->facts[fact_index(8, '+', 7)].tests_before_practice, 1U);
    EXPECT_EQ(practiser->facts[fact_index(8, '+', 7)].right_before_practice, 0U);
    EXPECT_EQ(practiser->facts[fact_index(11, '+', 2)].tests_before_practice, 1U);
    EXPECT_EQ(practiser->facts[fact_index(11, '+', 2)].right_before_practice, 1U);
}

TEST(medians, of_an_even_count_are_the_mean_of_the_middle_two)
{
    seconds_counts counts{};
    EXPECT_EQ(median_tenths(counts), -1);
    counts[20] = 1;
    EXPECT_EQ(median_tenths(counts), 20);
    counts[25] = 1;
    EXPECT_EQ(median_tenths(counts), 22.5);
    counts[25] = 2;
    EXPECT_EQ(median_tenths(counts), 25);
    // Now there are eight times: 20, 25, 25 and five at the top. The middle two, the 4th and 5th,
    // are both at the top, so the median is that value itself.
    counts[timed_tenths] = 5;
    EXPECT_EQ(median_tenths(counts), timed_tenths);
}

// One model per pupil: with `only`, the others are not kept.
TEST(class_history, keeps_one_pupil_when_asked_to)
{
    // fixture_pupil still expects nothing left out, so the rows of pupils passed over must not be
    // counted as left out.
    mastery_model model(default_fluent_seconds, 104);
    ASSERT_NE(fixture_pupil(model, 104), nullptr);
    EXPECT_EQ(model.pupils().size(), 1U);
    EXPECT_EQ(model.find(101), nullptr);
}

struct fluent_option_case {
    const char* name;
    const char* value;
    bool taken;
};

// 1 and 30 are taken, 0 and 31 are not, so both ends belong to the range. 2.5 and 5s are refused
// whole, not cut to 2 and 5.
const fluent_option_case fluent_option_cases[] = {
    {"one_second", "1", true},
    {"thirty_seconds", "30", true},
    {"none", "0", false},
    {"thirty_one", "31", false},
    {"negative", "-3", false},
    {"a_fraction", "2.5", false},
    {"a_word", "three", false},
    {"digits_and_more", "5s", false},
};

class fluent_option : public testing::TestWithParam<fluent_option_case> {};

// A refused value names itself, with the usage, before anything is done.
TEST_P(fluent_option, takes_whole_seconds_from_1_to_30)
{
    using namespace std::chrono_literals;
    const fluent_option_case& c = GetParam();
    scratch_dir folder;
    launch_options options;
    // With a good value --version ends the run with exit code 0. With a bad one the empty output
    // shows that the value was refused before the version was printed.
    options.arguments = {std::string("--fluent-seconds=") + c.value, "--version"};
    const transcript run = run_piped(folder.path(), "", 10s, options);
    ASSERT_TRUE(run.exit.exited) << describe(run.exit);
    if (c.taken) {
        EXPECT_EQ(run.exit.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_EQ(run.exit.code, 1);
        EXPECT_TRUE(run.err.starts_with(std::string("sumdrill: option '--fluent-seconds' takes a whole number from 1 "
                                                     "to 30, not '")
                                        + c.value + "'\nusage: sumdrill"))
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "date.txt"));
}

INSTANTIATE_TEST_SUITE_P(values, fluent_option, testing::ValuesIn(fluent_option_cases), case_name);

} // namespace
