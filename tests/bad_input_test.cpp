#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/driver.h"
#include "support/pupil.h"
#include "support/texts.h"

// What a pupil or a teacher may type where the program asks for something
// else: the program never writes a record it was not given, never loops,
// and takes the end of the input as the way out, at any prompt.

namespace {

const std::string request = console("请输入学生信息！！！\n");

pupil sun()
{
    pupil who;
    who.wrong = {1, 0, 3, 0, 2, 0, 0, 1, 0, 0};
    who.text1 = "sun";
    who.number = 5;
    who.text2 = "grade1";
    return who;
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

struct information_case {
    const char* name;
    std::string typed;
    int refused; // times the request is made again
    stored_record expected;
};

void PrintTo(const information_case& c, std::ostream* out)
{
    *out << c.name;
}

class student_information : public testing::TestWithParam<information_case> {};

// The test is taken to its end and the information typed as the case says.
TEST_P(student_information, is_asked_again_until_whole_and_stored_as_typed)
{
    const information_case& c = GetParam();
    scratch_dir folder;
    program run(folder.path());
    ASSERT_TRUE(run.wait_for("choose(0-4):"));
    std::optional<std::string> problem = take_test(run, sun(), 10);
    ASSERT_FALSE(problem) << *problem;
    ASSERT_TRUE(run.wait_for(request)) << run.output();
    std::size_t asked = run.output().rfind(request);
    run.send(c.typed);
    ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output_since(asked);
    run.send("0\n");
    exit_result ended = run.wait_exit();
    EXPECT_TRUE(ended.exited && ended.code == 0) << describe(ended);

    EXPECT_EQ(count(run.output_since(asked), request), static_cast<std::size_t>(1 + c.refused))
        << run.output_since(asked);
    stored_record expected = c.expected;
    expected.score = planned_total(sun());
    EXPECT_EQ(parse_records(folder.read("date.txt")), std::vector<stored_record>{expected});
}

INSTANTIATE_TEST_SUITE_P(
    typed, student_information,
    testing::Values(
        information_case{"one_line", "li 7 grade3\n", 0, {"li", 7, 0, "grade3"}},
        information_case{"one_item_a_line", "\nli\n\n  -7\n\tgrade3\n", 0, {"li", -7, 0, "grade3"}},
        information_case{"longest_words", std::string(99, 'a') + " 2147483647 " + std::string(99, 'b') + "\n", 0,
                         {std::string(99, 'a'), 2147483647, 0, std::string(99, 'b')}},
        information_case{"words_as_typed_bytes", "\xe6\x9d\x8e\xa3\xa1 0 \xff\x01\n", 0,
                         {"\xe6\x9d\x8e\xa3\xa1", 0, 0, "\xff\x01"}},
        // The rest of a refused line goes with it.
        information_case{"number_is_not_a_number", "li abc grade3 9 x\nwang 8 grade4\n", 1, {"wang", 8, 0, "grade4"}},
        information_case{"number_beyond_32_bits", "li 2147483648 g\nli -2147483648 g\n", 1,
                         {"li", -2147483648, 0, "g"}},
        information_case{"first_word_too_long", std::string(100, 'a') + " 7 g\nli 7 g\n", 1, {"li", 7, 0, "g"}},
        information_case{"second_word_too_long", "li 7 " + std::string(100000, 'b') + "\nli 7 g\n", 1,
                         {"li", 7, 0, "g"}},
        information_case{"refused_again_and_again", "a b c\nd e f\ng h i\nli 1 g\n", 3, {"li", 1, 0, "g"}}),
    [](const testing::TestParamInfo<information_case>& info) { return info.param.name; });

// The end of the input anywhere in a test ends the program, and the test
// leaves no record: the file it opened stays as it was.
class input_ends_in_a_test : public testing::TestWithParam<int> {};

TEST_P(input_ends_in_a_test, ends_the_program_without_a_record)
{
    scratch_dir folder;
    const std::string before = file_of({{"kept", 1, 100, "kept"}});
    folder.write("date.txt", before);
    program run(folder.path());
    ASSERT_TRUE(run.wait_for("choose(0-4):"));
    const int step = GetParam();
    std::optional<std::string> problem = take_test(run, sun(), step >= 0 ? step : 10);
    ASSERT_FALSE(problem) << *problem;
    if (step < 0) {
        // Two of the three items of the student information.
        ASSERT_TRUE(run.wait_for(request));
        run.send("sun 5");
    }
    run.close_input();
    exit_result ended = run.wait_exit();
    EXPECT_TRUE(ended.exited && ended.code == 0) << describe(ended) << run.output();
    EXPECT_EQ(folder.read("date.txt"), before);
}

// Within the student information (-1), after the choice (0), and after the
// answers to each question.
INSTANTIATE_TEST_SUITE_P(steps, input_ends_in_a_test, testing::Range(-1, information_step),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param < 0    ? std::string("within_the_student_information")
                                    : info.param == 0 ? std::string("after_the_choice")
                                                      : "after_question_" + std::to_string(info.param);
                         });

struct search_case {
    const char* name;
    std::string typed;
    std::string expected; // what the search prints
    bool back_at_the_menu;
};

void PrintTo(const search_case& c, std::ostream* out)
{
    *out << c.name;
}

const std::string number_prompt = console("请输入学号：\n");
const std::string offer = console("找到该学生了，展出请按y或者Y！\n");
const std::string not_found = console("不能找到该学生！！\n");

class search_input : public testing::TestWithParam<search_case> {};

TEST_P(search_input, finds_nothing_it_was_not_asked_for_and_never_loops)
{
    const search_case& c = GetParam();
    scratch_dir folder;
    const std::string records = file_of({{"wang", 101, 93, "grade3"}, {"li", 101, 80, "grade4"}});
    folder.write("date.txt", records);
    transcript run = run_piped(folder.path(), "4\n" + c.typed);
    EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << describe(run.exit);
    EXPECT_EQ(run.out, menu_screen() + c.expected + (c.back_at_the_menu ? menu_screen() : ""));
    EXPECT_EQ(folder.read("date.txt"), records);
}

INSTANTIATE_TEST_SUITE_P(
    typed, search_input,
    testing::Values(
        search_case{"number_is_not_a_number", "abc 101\n0\n", number_prompt + not_found, true},
        search_case{"number_beyond_32_bits", "4294967397\n0\n", number_prompt + not_found, true},
        search_case{"input_ends_at_the_number", "", number_prompt, false},
        search_case{"input_ends_at_the_question", "101\n", number_prompt + offer, false},
        // Only the whole word y or Y accepts, however long the word.
        search_case{"long_word_declines", "101\n" + std::string(100000, 'y') + "\nY\n0\n",
                    number_prompt + offer + offer + console("输出学生信息如下：\n\n") + "li\t101\tgrade4\t80", true},
        search_case{"every_offer_declined", "101\nn yes\n0\n", number_prompt + offer + offer + not_found, true}),
    [](const testing::TestParamInfo<search_case>& info) { return info.param.name; });

} // namespace
