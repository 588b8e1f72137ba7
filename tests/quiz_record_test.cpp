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

// The record a test appends: whole after each test, after a clearing, past
// the table's ten slots, after a search; at the next whole record of a
// file of odd size; and a record file that can't be opened or can't take
// the record.

namespace {

using namespace std::chrono_literals;
using namespace replies;

using ::test_cases::PrintTo;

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

} // namespace
