#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "quiz/question.h"
#include "quiz_fixture.h"
#include "support/cases.h"
#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"
#include "support/texts.h"

// A whole test: its transcript and record for every total and rank, the
// answers that are wrong tries and one answer a line, two tests of one
// second that share their questions, and the test's screen on a terminal.

namespace {

using namespace std::chrono_literals;
using namespace replies;

using ::test_cases::PrintTo;

class scored_test : public testing::TestWithParam<scoring> {};

TEST_P(scored_test, transcript_and_record_are_exact)
{
    const scoring& c = GetParam();
    scratch_dir folder;
    program run(folder.path());
    pupil p(run);
    p.take_test(c.tries, c.rank, "Li 300 Wei\n");
    ASSERT_EQ(p.total(), c.total) << "the case's plan does not make its total";
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    EXPECT_EQ(run.errors(), "");
    const std::string file = folder.read("date.txt");
    EXPECT_EQ(file.size(), record_length);
    expect_record(file, 0, {"Li", 300, c.total, "Wei"});
}

INSTANTIATE_TEST_SUITE_P(totals, scored_test, testing::ValuesIn(scorings), case_name);

// An answer that is not a 32-bit number is a wrong try like any other: it
// is never compared as if it were a number, and it never loops.
TEST(answers, that_are_not_numbers_are_wrong_tries)
{
    scratch_dir folder;
    program run(folder.path());
    pupil p(run);
    p.start_test();
    const std::vector<reply> each_question[] = {
        {text_then_right, right},
        {sign_alone_then_right, right},
        {beyond_32_bits, right},
        {right_plus_2_to_the_32, right},
        {blank_lines_then_right},
        {right_with_plus_and_zeros},
        {text_then_right, text_then_right, text_then_right},
        {beyond_32_bits, one_too_many, right_plus_2_to_the_32},
        {text_then_right, beyond_32_bits, right},
        {right},
    };
    for (const std::vector<reply>& tries : each_question)
        p.answer(tries);
    EXPECT_EQ(p.total(), 4 * 7 + 10 + 10 + 0 + 0 + 5 + 10);
    p.see_total("PASS");
    p.type("Li 300 Wei\n");
    p.expect("\n");
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    expect_record(folder.read("date.txt"), 0, {"Li", 300, 63, "Wei"});
}

// One line, one answer: a slip after a number (`12o`) costs no try of its
// own and lands in no later question; numbers typed ahead on one line are
// each a try.
TEST(answers, one_line_is_one_answer)
{
    scratch_dir folder;
    program run(folder.path());
    pupil p(run);
    p.start_test();
    const std::vector<reply> each_question[] = {
        {right_then_letter},
        {one_too_many_then_letter, right},
        {one_too_many_then_words, right},
        {one_too_many_then_right_typed_ahead, typed_ahead},
        {one_too_many_then_signed_right_typed_ahead, typed_ahead},
        {beyond_32_bits_then_letter, one_too_many_then_letter, right_then_letter},
        {right},
        {right_then_letter},
        {one_too_many_then_letter, one_too_many_then_letter, one_too_many_then_letter},
        {right},
    };
    for (const std::vector<reply>& tries : each_question)
        p.answer(tries);
    EXPECT_EQ(p.total(), 10 + 7 * 4 + 5 + 10 + 10 + 0 + 10);
    p.see_total("OK");
    p.type("Li 300 Wei\n");
    p.expect("\n");
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    expect_record(folder.read("date.txt"), 0, {"Li", 300, 73, "Wei"});
}

// The program seeds its generator with the clock, in whole seconds, when a
// test starts, so that moment is unseen. Reading the clock here just
// before the choice is typed and again once the first question has come
// brackets it: only when both readings of both tests show the same second
// is it sure that the two tests had one seed. Any other attempt proves
// nothing and is run again; two quick tests nearly always share a second,
// so a few attempts suffice even on a busy machine.
TEST(seed, two_tests_in_the_same_second_ask_the_same_questions)
{
    constexpr int attempts = 30;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        scratch_dir folder;
        program run(folder.path());
        pupil p(run);
        p.take_test("1111111111", "SMART", "A 1 a\n");
        const std::vector<question> first = p.asked();
        const std::optional<std::time_t> first_second = p.seed_second();
        p.take_test("2222222222", "OK", "B 2 b\n");
        const std::optional<std::time_t> second_second = p.seed_second();
        const exit_result ended = p.quit();
        EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
        EXPECT_EQ(run.output(), p.expected());
        if (!first_second || first_second != second_second)
            continue;

        EXPECT_EQ(p.asked(), first);
        // And they are the generator's questions for that second, which
        // are this runtime's; the Windows runtime's generator is another.
        if (!native_program())
            return;
        std::srand(static_cast<unsigned>(*first_second));
        for (const question& asked : first) {
            int a, b, operator_code;
            sjs(a, b, operator_code);
            EXPECT_EQ(asked, (question{a, operator_code == 0 ? '+' : '-', b}));
        }
        return;
    }
    FAIL() << "no two tests started within one second in " << attempts << " attempts";
}

TEST(test_screen, is_coloured_then_cleared_on_a_terminal)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    program run(folder.path(), link_kind::terminal);
    ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output();
    run.send("2\n");
    EXPECT_TRUE(run.wait_for(test_colour + screen_clear + on_terminal(banner()))) << run.output();
    EXPECT_TRUE(run.wait_for("this is the 1 question\r\n")) << run.output();
}

} // namespace
