#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/driver.h"
#include "support/records.h"
#include "support/texts.h"

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;

namespace fs = std::filesystem;

// What the search writes, through pipes.
const std::string prompt = search_prompt();
const std::string offer = search_offer();
const std::string not_found = search_not_found();

std::string offers(std::size_t count)
{
    return repeated(offer, count);
}

// One search from the menu and back to it: the menu, what the search
// wrote, and the menu drawn again after the key wait.
std::string one_search(const std::string& screen)
{
    return menu_screen() + screen + menu_screen();
}

class search : public testing::Test {
protected:
    scratch_dir folder;

    void write(const std::vector<stored_record>& rows, const std::string& tail = "")
    {
        folder.write("date.txt", file_of(rows) + tail);
    }

    transcript run(const std::string& input, launch_options options = {})
    {
        transcript result = run_piped(folder.path(), input, 20s, std::move(options));
        EXPECT_TRUE(exited_cleanly(result.exit)) << describe(result.exit);
        EXPECT_EQ(result.err, "");
        return result;
    }
};

// In every case the 0 after the choice would be taken as the student
// number if the search asked for one; here it ends the program instead.
TEST_F(search, missing_or_recordless_file_asks_for_no_number)
{
    struct {
        const char* name;
        const char* bytes; // nullptr: no file
        std::size_t size;
        std::string expected;
    } cases[] = {
        {"no file", nullptr, 0, "can not open\n"},
        {"empty file", "", 0, "no information\n"},
        {"100 bytes", "", 100, "no information\n"},
        {"207 bytes", "", 207, "no information\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder / "date.txt");
        if (c.bytes)
            folder.write("date.txt", std::string(c.size, 'x'));
        transcript result = run("4\n0\n");
        EXPECT_EQ(result.out, one_search(c.expected));
        EXPECT_EQ(fs::exists(folder / "date.txt"), c.bytes != nullptr);
        if (c.bytes) {
            EXPECT_EQ(fs::file_size(folder / "date.txt"), c.size);
        }
    }
}

TEST_F(search, file_that_may_be_read_but_not_written_can_not_be_opened)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const stored_record record{"Li", 7, 85, "Wei"};
    write({record});
    // The program runs as nobody when the tests run as root, whom no file
    // permission stops, so the folder has to let nobody in.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec);
    struct {
        fs::perms mode;
        std::string expected;
    } cases[] = {
        // Once nobody may write it, nobody may search it.
        {fs::perms::all, prompt + offer + search_shown(record)},
        // The 7 and the y go to the menu then, as no choice it runs.
        {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
         "can not open\n" + menu_screen() + menu_screen()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        fs::permissions(folder / "date.txt", c.mode);
        launch_options as_nobody;
        as_nobody.unprivileged = true;
        transcript result = run_piped(folder.path(), "4\n7\ny\n0\n", 20s, as_nobody);
        if (result.exit.exited && result.exit.code == 125)
            GTEST_SKIP() << "the program could not be run as the user nobody (setuid failed), and root may "
                            "write any file";
        if (result.exit.exited && result.exit.code == 126)
            GTEST_SKIP() << "the user nobody may not enter the test's folder " << folder.path();
        EXPECT_TRUE(exited_cleanly(result.exit)) << describe(result.exit);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, one_search(c.expected));
    }
    EXPECT_EQ(folder.read("date.txt"), file_of({record}));
}

// The y left over goes to the menu, which drops it as no choice.
TEST_F(search, unknown_number_is_not_found_at_once)
{
    write({{"Li", 7, 85, "Wei"}, {"Han", 70, 50, "Mei"}});
    transcript result = run("4\n8\ny\n0\n");
    EXPECT_EQ(result.out, one_search(prompt + not_found) + menu_screen());
}

struct answers {
    const char* name;
    std::string input; // what follows the choice
    std::string expected;
};

const stored_record first{"first", 5, 70, "a"};
const stored_record between{"other", 6, 80, "b"};
const stored_record second{"second", 5, 90, "c"};

class same_number : public search, public testing::WithParamInterface<answers> {};

TEST_P(same_number, records_are_offered_in_file_order)
{
    write({first, between, second});
    const std::string before = folder.read("date.txt");
    transcript result = run("4\n" + GetParam().input + "0\n");
    EXPECT_EQ(result.out, one_search(prompt + GetParam().expected));
    EXPECT_EQ(folder.read("date.txt"), before);
}

INSTANTIATE_TEST_SUITE_P(
    answers, same_number,
    testing::Values(answers{"y_accepts_the_first", "5\ny\n", offer + search_shown(first)},
                    answers{"Y_accepts_the_first", "5\nY\n", offer + search_shown(first)},
                    answers{"n_then_y_shows_the_second", "5\nn\ny\n", offers(2) + search_shown(second)},
                    answers{"yes_declines", "5\nyes\nY\n", offers(2) + search_shown(second)},
                    answers{"yy_declines", "5\nyy\ny\n", offers(2) + search_shown(second)},
                    answers{"cr_lf_line_ends", "5\r\nn\r\ny\r\n", offers(2) + search_shown(second)},
                    answers{"declining_both_is_not_found", "5\nn\nyy\n", offers(2) + not_found},
                    // Only the whole word y or Y accepts, however long the word.
                    answers{"a_long_word_is_taken_whole", "5\n" + std::string(100000, 'y') + "\ny\n",
                            offers(2) + search_shown(second)},
                    // Each read takes what its line has left.
                    answers{"answers_on_the_number_line", "5 yes Y\n", offers(2) + search_shown(second)},
                    answers{"other_number_offers_only_its_record", "6\ny\n", offer + search_shown(between)}),
    case_name);

// Words are the console's bytes, shown as they were stored.
TEST_F(search, shown_line_keeps_the_stored_bytes)
{
    const stored_record stored{console("李雷"), 5, 100, console("韩梅梅")};
    write({stored});
    transcript result = run("4\n5\ny\n0\n");
    EXPECT_EQ(result.out, one_search(prompt + offer + console("输出学生信息如下：\n\n") + console("李雷") + "\t5\t"
                                     + console("韩梅梅") + "\t100"));
}

// Bytes that a text stream would change: a CR LF pair, which it would
// read as LF, and 26, at which it would stop reading, in words and in the
// numbers 10 and 26.
TEST_F(search, record_bytes_are_read_as_they_are)
{
    const stored_record earlier{"a\r\nb\x1a", 10, 26, "\x1a"};
    const stored_record later{"Li", 26, 10, "Wei"};
    write({earlier, later});
    for (const stored_record& wanted : {earlier, later}) {
        SCOPED_TRACE(wanted.number);
        transcript result = run("4\n" + std::to_string(wanted.number) + "\ny\n0\n");
        EXPECT_EQ(result.out, one_search(prompt + offer + search_shown(wanted)));
    }
}

// Each line is sent once the program waits for it, so the terminal's echo
// of it has its place in the transcript.
TEST_F(search, on_a_terminal_the_shown_line_stays_open_for_the_key_wait)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const stored_record record{"Li", 7, 85, "Wei"};
    write({record});
    program run(folder.path(), link_kind::terminal);
    ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output();
    const std::size_t after_menu = run.output().size();
    run.send("4\n");
    ASSERT_TRUE(run.wait_for(on_terminal(prompt))) << run.output();
    run.send("7\n");
    ASSERT_TRUE(run.wait_for(on_terminal(offer))) << run.output();
    run.send("y\n");
    // Found before any key is pressed: the line was written out whole
    // before the wait.
    ASSERT_TRUE(run.wait_for(on_terminal(search_shown(record)))) << run.output();
    // A key sent before the wait turns echo off would be echoed.
    ASSERT_TRUE(waiting_for_key(run)) << run.output();
    run.send("k");
    ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output();
    run.send("0\n");
    exit_result ended = run.wait_exit();
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);

    EXPECT_EQ(run.output_since(after_menu), "4\r\n" + screen_clear + search_colour + on_terminal(prompt) + "7\r\n"
                                                + on_terminal(offer) + "y\r\n" + on_terminal(search_shown(record))
                                                + menu_on_terminal() + "0\r\n");
}

// Records numbered from 1000 on, one of them found by its number.
TEST_F(search, every_whole_record_of_the_file_can_be_found)
{
    struct {
        const char* name;
        int count;
        int wanted;
        std::string tail;
    } cases[] = {
        {"the eleventh of eleven", 11, 10, ""},
        {"the second of two with 84 bytes after them (500 bytes)", 2, 1, std::string(84, '\x05')},
        {"last of a first block", 1000, 629, ""},
        {"first of a second block", 1000, 630, ""},
        {"the last of 10,000", 10000, 9999, ""},
        {"the last of 10,000 and a short piece", 10000, 9999, std::string(207, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<stored_record> rows;
        for (int i = 0; i < c.count; ++i)
            rows.push_back({"r" + std::to_string(i), 1000 + i, i % 101, "s"});
        write(rows, c.tail);
        const stored_record& wanted = rows[static_cast<std::size_t>(c.wanted)];
        transcript result = run("4\n" + std::to_string(wanted.number) + "\ny\n0\n");
        EXPECT_EQ(result.out, one_search(prompt + offer + search_shown(wanted)));
    }
}

// The search kept every record with the number in memory at once, so a
// file of many tests by one pupil cost its whole size. The records now
// come a batch at a time, and the offers must go on past a batch's end.
TEST_F(search, offers_go_on_past_any_number_of_records_with_the_number)
{
    constexpr int count = 2100;
    std::vector<stored_record> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({"r" + std::to_string(i), 42, i % 101, "s"});
    write(rows);
    struct {
        int declined;
        bool accept;
    } cases[] = {{1023, true}, {1024, true}, {2048, true}, {count - 1, true}, {count, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declined);
        std::string input = "4\n42\n";
        for (int i = 0; i < c.declined; ++i)
            input += "n\n";
        input += c.accept ? "y\n0\n" : "0\n";
        transcript result = run(input);
        std::string screen = prompt + offers(static_cast<std::size_t>(c.declined));
        screen += c.accept ? offer + search_shown(rows[static_cast<std::size_t>(c.declined)]) : not_found;
        // Declining every record leaves the 0 for the menu, as in the
        // other cases.
        EXPECT_EQ(result.out, one_search(screen));
    }
}

// What the number's line still holds is dropped, so the 1 after a bad
// number never shows the rules.
TEST_F(search, number_that_is_no_32_bit_number_matches_nothing)
{
    // The numbers that 12345678901 would become if it were cut to its
    // first ten digits, or taken modulo 2^32.
    write({{"five", 5, 50, "a"}, {"least", INT32_MIN, 60, "b"}, {"most", INT32_MAX, 70, "c"},
           {"cut", 1234567890, 80, "d"}, {"wrapped", -539222987, 90, "e"}});
    struct {
        const char* input;
        std::string screen;
    } cases[] = {
        {"abc 1\n", not_found},
        {"4294967301 1\n", not_found}, // 2^32 + 5
        {"12345678901 1\n", not_found},
        {"-2147483648\ny\n", offer + search_shown({"least", INT32_MIN, 60, "b"})},
        {"+2147483647\ny\n", offer + search_shown({"most", INT32_MAX, 70, "c"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        transcript result = run(std::string("4\n") + c.input + "0\n");
        EXPECT_EQ(result.out, one_search(prompt + c.screen));
    }
}

TEST_F(search, end_of_input_ends_the_program_quietly)
{
    write({first, second});
    struct {
        const char* input;
        std::string screen;
    } cases[] = {
        {"4\n", prompt},
        {"4\n   \n\n", prompt},
        {"4\n5\n", prompt + offer},
        {"4\n5\nn\n", prompt + offers(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        transcript result = run(c.input);
        EXPECT_EQ(result.out, menu_screen() + c.screen);
        EXPECT_EQ(folder.read("date.txt"), file_of({first, second}));
    }
}

} // namespace
