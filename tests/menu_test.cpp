#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/cases.h"
#include "support/driver.h"
#include "support/texts.h"

namespace {

using ::test_cases::PrintTo;

std::string menus(std::size_t count)
{
    return repeated(menu_screen(), count);
}

struct dialogue {
    const char* name;
    const char* input;
    std::string expected;
};

class menu_dialogue : public testing::TestWithParam<dialogue> {};

TEST_P(menu_dialogue, transcript_is_byte_exact)
{
    scratch_dir folder;
    transcript run = run_piped(folder.path(), GetParam().input);
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
    EXPECT_EQ(run.out, GetParam().expected);
    EXPECT_EQ(run.err, "");
    // Nothing but the record file's own choices touches the folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "date.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    choices, menu_dialogue,
    testing::Values(
        dialogue{"exit_at_once", "0\n", menus(1)},
        dialogue{"rules_then_exit", "1\n0\n", menu_screen() + rules_screen() + menu_screen()},
        // The 0 left on the line is the next choice, after the key wait.
        dialogue{"rules_and_exit_on_one_line", "1 0\n", menu_screen() + rules_screen() + menu_screen()},
        dialogue{"unknown_numbers_run_nothing", "5\n7\n-1\n0\n", menus(4)},
        // Enter alone is no choice: the read goes on, with no new prompt.
        dialogue{"empty_lines_are_skipped", "\n\n  \t\n0\n", menus(1)},
        // Its first ten digits would fit; its last would show the rules.
        dialogue{"number_beyond_32_bits", "12345678901\n0\n", menus(2)},
        // Text that can't start a number goes with the rest of its line,
        // so the 1 after it never runs, and nothing loops.
        dialogue{"text_drops_its_line", "abc 1\n0\n", menus(2)},
        // A number's trailing text stays for the next read, and only then
        // is it dropped.
        dialogue{"text_after_a_number", "12abc 1\n0\n", menus(3)},
        dialogue{"end_of_input_at_the_prompt", "", menus(1)},
        dialogue{"end_of_input_after_a_choice", "1", menu_screen() + rules_screen() + menu_screen()},
        // As a Windows console types them: the CR is blank, or part of the
        // line that is dropped.
        dialogue{"cr_lf_line_ends", "1\r\n\r\nabc 1\r\n0\r\n", menu_screen() + rules_screen() + menus(2)}), case_name);

class clearing : public testing::Test {
protected:
    scratch_dir folder;
};

TEST_F(clearing, creates_an_empty_record_file)
{
    transcript run = run_piped(folder.path(), "3\n0\n");
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
    EXPECT_EQ(run.out, menus(2));
    ASSERT_TRUE(std::filesystem::exists(folder / "date.txt"));
    EXPECT_EQ(std::filesystem::file_size(folder / "date.txt"), 0u);
}

TEST_F(clearing, empties_a_full_record_file)
{
    folder.write("date.txt", std::string(416, 'x'));
    transcript run = run_piped(folder.path(), "3\n0\n");
    EXPECT_EQ(run.out, menus(2));
    EXPECT_EQ(std::filesystem::file_size(folder / "date.txt"), 0u);
}

TEST_F(clearing, record_file_that_cannot_be_opened_ends_the_program)
{
    std::filesystem::create_directory(folder / "date.txt");
    transcript run = run_piped(folder.path(), "3\n0\n");
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
    EXPECT_EQ(run.out, menu_screen() + console("can not open！\n"));
}

} // namespace
