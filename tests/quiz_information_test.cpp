#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "quiz_fixture.h"
#include "support/cases.h"
#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"
#include "support/texts.h"

// A test's end: the input ending anywhere in it adds no record, and the
// student information is stored only when it fits, as typed, with every
// refused line asked again.

namespace {

using namespace std::chrono_literals;
using namespace replies;

using ::test_cases::PrintTo;

const plan sun{{1, 0, 3, 0, 2, 0, 0, 1, 0, 0}, "sun", 5, "grade1"};

struct unfinished {
    const char* name;
    int answered;              // questions answered as the plan sun answers them, with wrong tries of every kind
    std::vector<reply> open;   // then the next question's tries, if it comes
    const char* information;   // or, after all ten, what is typed at the request
    int refusals;              // of that information
    bool record_before;        // a record in the file already, or no file
};

class end_of_input : public testing::TestWithParam<unfinished> {};

// A test without its student information is unfinished: when the input
// ends anywhere in it, the program ends with status 0 and adds no record.
// A file with records keeps them as they were; a missing one is made, at
// the start, and stays empty.
TEST_P(end_of_input, ends_the_program_and_adds_no_record)
{
    const unfinished& c = GetParam();
    scratch_dir folder;
    const std::string before = c.record_before ? file_of({{"kept", 1, 100, "kept"}}) : "";
    if (c.record_before)
        folder.write("date.txt", before);
    program run(folder.path());
    pupil p(run);
    p.take_test(sun, c.answered);
    if (!c.information) {
        p.answer(c.open);
    } else {
        p.see_total(rank_of(planned_total(sun)));
        p.type(c.information);
        for (int i = 0; i < c.refusals; ++i)
            p.expect(information_request());
    }
    run.close_input();
    const exit_result ended = run.wait_exit(20s);

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    EXPECT_EQ(run.errors(), "");
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / "date.txt"));
    EXPECT_EQ(folder.read("date.txt"), before);
}

INSTANTIATE_TEST_SUITE_P(
    anywhere, end_of_input,
    testing::Values(unfinished{"at_the_first_question", 0, {}, nullptr, 0, false},
                    unfinished{"after_a_wrong_try", 3, {one_too_many}, nullptr, 0, true},
                    unfinished{"after_text_for_an_answer", 5, {text_then_right}, nullptr, 0, false},
                    unfinished{"at_a_later_question", 7, {}, nullptr, 0, true},
                    unfinished{"before_the_last_try_of_the_last_question", 9, {one_too_many, one_too_many}, nullptr,
                               0, true},
                    unfinished{"at_the_request", 10, {}, "", 0, false},
                    unfinished{"after_the_first_item", 10, {}, "Li", 0, true},
                    unfinished{"after_two_items", 10, {}, "Li 300\n", 0, false},
                    unfinished{"after_a_refused_line", 10, {}, "Li 99999999999 Wei\n", 1, true}), case_name);

struct information {
    const char* name;
    std::string typed;
    int refusals; // times the request is printed again
    stored_record stored;
};

class student_information : public testing::TestWithParam<information> {};

// Only whole, right information goes into the file: a word too long for
// the record, or a number that is no 32-bit number, has the request
// printed again and all three items read anew.
TEST_P(student_information, is_stored_only_when_it_fits)
{
    const information& c = GetParam();
    scratch_dir folder;
    program run(folder.path());
    pupil p(run);
    p.start_test();
    p.answer_all("1111111111");
    p.see_total("SMART");
    p.type(c.typed);
    for (int i = 0; i < c.refusals; ++i)
        p.expect(information_request());
    p.expect("\n");
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    const std::string file = folder.read("date.txt");
    EXPECT_EQ(file.size(), record_length);
    expect_record(file, 0, c.stored);
}

const std::string a99(99, 'a');
const std::string b99(99, 'b');
const std::string a100(100, 'a');

INSTANTIATE_TEST_SUITE_P(
    typed, student_information,
    testing::Values(
        information{"one_line", "li 7 grade3\n", 0, {"li", 7, 100, "grade3"}},
        information{"one_item_a_line", "\nli\n\n  -7\n\tgrade3\n", 0, {"li", -7, 100, "grade3"}},
        information{"cr_lf_line_ends", "Li\r\n300\r\nWei\r\n", 0, {"Li", 300, 100, "Wei"}},
        // 10 is the line feed byte, which a text stream would write as two.
        information{"number_10", "Li 10 Wei\n", 0, {"Li", 10, 100, "Wei"}},
        information{"longest_words", a99 + " 2147483647 " + b99 + "\n", 0, {a99, 2147483647, 100, b99}},
        // Bytes as a UTF-8 or a GBK console delivers them, and others,
        // stored as they came.
        information{"words_as_typed_bytes", "\xe6\x9d\x8e\xa3\xa1 0 \xb6\xfe\xb0\xe0\xff\x01\n", 0,
                    {"\xe6\x9d\x8e\xa3\xa1", 0, 100, "\xb6\xfe\xb0\xe0\xff\x01"}},
        information{"first_word_too_long", a100 + " 7 g\nli 7 g\n", 1, {"li", 7, 100, "g"}},
        information{"second_word_too_long", "li 7 " + std::string(100000, 'b') + "\nli 7 g\n", 1, {"li", 7, 100, "g"}},
        // Its first ten digits would fit.
        information{"number_of_11_digits", "Li 12345678901 Wei\nLi 1234567890 Wei\n", 1, {"Li", 1234567890, 100, "Wei"}},
        // The rest of a refused line goes with it.
        information{"number_is_not_a_number", "li abc grade3 9 x\nwang 8 grade4\n", 1, {"wang", 8, 100, "grade4"}},
        // The refused line goes, but not the line before it, which was
        // already read.
        information{"refused_item_on_a_later_line", "Li\n99999999999 Wei\nA 1 B\n", 1, {"A", 1, 100, "B"}},
        information{"every_refused_line_asks_again", a100 + " 1 b\nc 99999999999 d\ne f g\nLi 300 Wei\n", 3,
                    {"Li", 300, 100, "Wei"}}),
    case_name);

} // namespace
