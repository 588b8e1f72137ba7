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
#include "support/cases.h"
#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"
#include "support/texts.h"

namespace {

using namespace std::chrono_literals;
using namespace replies;

using ::test_cases::PrintTo;

// Each word with its zero byte where the layout puts it, and the numbers
// little-endian; the bytes after a word's zero byte mean nothing.
void expect_record(const std::string& file, std::size_t index, const stored_record& f)
{
    SCOPED_TRACE(testing::Message() << "record " << index << " of " << file.size() / record_length);
    ASSERT_GE(file.size(), (index + 1) * record_length);
    const std::string_view record = std::string_view(file).substr(index * record_length, record_length);
    EXPECT_EQ(record.substr(text1_at, f.text1.size() + 1), f.text1 + '\0');
    EXPECT_EQ(hex(record.substr(number_at, 4)), hex(le32(f.number)));
    EXPECT_EQ(hex(record.substr(score_at, 4)), hex(le32(f.score)));
    EXPECT_EQ(record.substr(text2_at, f.text2.size() + 1), f.text2 + '\0');
}

struct scoring {
    const char* name;
    const char* tries; // a digit a question, as pupil::answer_all takes them
    int total;
    const char* rank;
};

const scoring scorings[] = {
    {"all_right_first_try", "1111111111", 100, "SMART"},
    {"all_wrong", "0000000000", 0, "TRY AGAIN"},
    {"total_90", "1110111111", 90, "SMART"},
    {"total_89", "1211131121", 89, "GOOD"},
    {"total_80", "3131311311", 80, "GOOD"},
    {"total_79", "2212212122", 79, "OK"},
    {"total_70", "2222222222", 70, "OK"},
    {"total_69", "2202122212", 69, "PASS"},
    {"total_60", "3313333133", 60, "PASS"},
    {"total_59", "2022220221", 59, "TRY AGAIN"},
};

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

TEST(record, is_appended_whole_after_each_test)
{
    scratch_dir folder;
    const std::string earlier = file_of({{"Old", 1, 50, "Rec"}});
    folder.write("date.txt", earlier);
    program run(folder.path());
    pupil p(run);

    p.take_test("1211131121", "GOOD", "Li 300 Wei\n");
    p.start_test(); // the menu is back, so the first test's record is in
    EXPECT_EQ(std::filesystem::file_size(folder / "date.txt"), 2 * record_length);
    p.answer_all("0000000000");
    p.see_total("TRY AGAIN");
    p.type(std::string(99, 'x') + " -2 Min\n");
    p.expect("\n");
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    const std::string file = folder.read("date.txt");
    ASSERT_EQ(file.size(), 3 * record_length);
    EXPECT_EQ(file.substr(0, record_length), earlier);
    expect_record(file, 1, {"Li", 300, 89, "Wei"});
    expect_record(file, 2, {std::string(99, 'x'), -2, 0, "Min"});
    EXPECT_EQ(hex(file.substr(record_length + number_at, 8)), "2c 01 00 00 59 00 00 00");
    EXPECT_EQ(hex(file.substr(2 * record_length + word_field - 1, 1)), "00");
    EXPECT_EQ(hex(file.substr(2 * record_length + number_at, 8)), "fe ff ff ff 00 00 00 00");
}

TEST(record, third_test_after_a_clearing_is_the_only_record)
{
    scratch_dir folder;
    program run(folder.path());
    pupil p(run);
    p.take_test("1111111111", "SMART", "A 1 a\n");
    p.take_test("0000000000", "TRY AGAIN", "B 2 b\n");
    p.choose("3");
    p.take_test("1211131121", "GOOD", "Chen 3 C\n");
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    const std::string file = folder.read("date.txt");
    EXPECT_EQ(file.size(), record_length);
    expect_record(file, 0, {"Chen", 3, 89, "C"});
}

// The record table has ten slots; the tests after the tenth must still
// append their own records, and under the sanitizers any write past the
// table shows.
TEST(record, tests_beyond_the_tenth_append_their_own_records)
{
    constexpr int tests = 12;
    scratch_dir folder;
    program run(folder.path());
    pupil p(run);
    const std::size_t kinds = std::size(scorings);
    for (int i = 0; i < tests; ++i) {
        const scoring& c = scorings[static_cast<std::size_t>(i) % kinds];
        const std::string n = std::to_string(i);
        p.take_test(c.tries, c.rank, "pupil" + n + " " + std::to_string(1000 + i) + " t" + n + "\n");
    }
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    const std::string file = folder.read("date.txt");
    ASSERT_EQ(file.size(), tests * record_length);
    for (int i = 0; i < tests; ++i) {
        const scoring& c = scorings[static_cast<std::size_t>(i) % kinds];
        expect_record(file, static_cast<std::size_t>(i),
                      {"pupil" + std::to_string(i), 1000 + i, c.total, "t" + std::to_string(i)});
    }
}

// The search loads the file's first records into the table whose slots
// the tests fill; a test's record must hold only what was typed in it,
// with nothing of the loaded record after its words' zero bytes.
TEST(record, after_a_search_holds_only_the_words_of_its_test)
{
    scratch_dir folder;
    const stored_record found{std::string(99, 'q'), 7, 50, std::string(99, 'r')};
    folder.write("date.txt", file_of({found}));
    program run(folder.path());
    pupil p(run);
    p.choose("4");
    p.type("7\ny\n");
    p.expect(search_prompt() + search_offer() + search_shown(found));
    p.take_test("1111111111", "SMART", "A 1 b\n");
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    const std::string file = folder.read("date.txt");
    ASSERT_EQ(file.size(), 2 * record_length);
    std::string only_typed(record_length, '\0');
    only_typed.replace(0, 1, "A");
    only_typed.replace(100, 8, le32(1) + le32(100));
    only_typed.replace(108, 1, "b");
    EXPECT_EQ(hex(file.substr(record_length)), hex(only_typed));
}

// The bytes of `name` from `offset` on, `length` of them at most.
std::string read_part(const std::filesystem::path& name, std::uint64_t offset, std::size_t length)
{
    std::ifstream in(name, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(length, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

struct odd_size {
    const char* name;
    std::string bytes;        // the file before the test
    std::uint64_t sparse = 0; // or, when not 0, a file of this many zero bytes made with truncate
};

class file_of_odd_size : public testing::TestWithParam<odd_size> {};

// A record appended to a file that was not a whole number of records
// stood off its place: the search never found it, nor any record after
// it. It goes to the next whole record now, the gap filled with zero
// bytes, and no byte that was there changes.
TEST_P(file_of_odd_size, gets_the_record_at_the_next_whole_record)
{
    const odd_size& c = GetParam();
    scratch_dir folder;
    const std::filesystem::path file = folder / "date.txt";
    folder.write("date.txt", c.bytes);
    if (c.sparse != 0)
        std::filesystem::resize_file(file, c.sparse);
    const std::uint64_t before = std::filesystem::file_size(file);
    const std::uint64_t place = (before + record_length - 1) / record_length * record_length;
    ASSERT_NE(before, place) << "the case's file is a whole number of records";

    program run(folder.path());
    pupil p(run);
    p.take_test("1211131121", "GOOD", "Li 4711 Wei\n");
    // The search of a file of 5 GiB takes seconds; the others show that
    // it finds the record.
    if (c.sparse == 0) {
        p.choose("4");
        p.type("4711\ny\n");
        p.expect(search_prompt() + search_offer() + search_shown({"Li", 4711, 89, "Wei"}));
    }
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    ASSERT_EQ(std::filesystem::file_size(file), place + record_length);
    // Of the sparse file, its last bytes stand for all of it.
    const std::uint64_t kept_from = c.sparse == 0 ? 0 : before - 4096;
    std::string kept = c.sparse == 0 ? c.bytes : std::string(4096, '\0');
    EXPECT_EQ(hex(read_part(file, kept_from, static_cast<std::size_t>(before - kept_from))), hex(kept));
    EXPECT_EQ(hex(read_part(file, before, static_cast<std::size_t>(place - before))),
              hex(std::string(static_cast<std::size_t>(place - before), '\0')));
    expect_record(read_part(file, place, record_length), 0, {"Li", 4711, 89, "Wei"});
}

INSTANTIATE_TEST_SUITE_P(
    sizes, file_of_odd_size,
    testing::Values(
        // As a runtime that writes a line feed as CR LF leaves a record of
        // number 10.
        odd_size{"one_record_and_a_byte", file_of({{"Ma", 10, 80, "A"}}).replace(100, 1, "\r\n")},
        odd_size{"records_and_a_note_added_by_hand", file_of({{"Ma", 1, 80, "A"}, {"Wu", 2, 70, "B"}}) + "checked\n"},
        odd_size{"less_than_a_record", std::string(100, 'z')},
        odd_size{"a_byte_short_of_two_records", file_of({{"Ma", 1, 80, "A"}}) + std::string(207, '\x01')},
        odd_size{"sparse_5_GiB", "", 5ull << 30}),
    case_name);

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

TEST(record_file, that_cannot_be_opened_ends_the_program_before_the_banner)
{
    scratch_dir folder;
    std::filesystem::create_directory(folder / "date.txt");
    transcript run = run_piped(folder.path(), "2\n1\n0\n");
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
    EXPECT_EQ(run.out, menu_screen() + console("can not open！\n"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "date.txt"));
}

// A record the file can't take is reported, and the file keeps only whole
// records: the part of the record that did go in is taken back.
TEST(record_file, record_that_cannot_be_written_is_reported)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    const std::string earlier = file_of({{"Old", 1, 50, "Rec"}});
    folder.write("date.txt", earlier);
    program run(folder.path(), file_size_limit(record_length + 92));
    pupil p(run);
    p.start_test();
    p.answer_all("1111111111");
    p.see_total("SMART");
    p.type("Li 300 Wei\n");
    p.expect(console("can not write！\n") + "\n");
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    EXPECT_EQ(folder.read("date.txt"), earlier);
}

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
