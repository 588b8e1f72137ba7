/*
 * Checks the record code by calling it directly, without running the program: the encoding of one
 * record, the reading, appending and clearing of a record file, and the taking back of CR LF line
 * ends. The layout tests work on bytes in memory. The file tests run in a scratch folder that the
 * fixture makes the current one, since the functions are given a bare file name; records are
 * written there through the encoder and read back through the reader in blocks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "records/import.h"
#include "records/record_file.h"
#include "records/student.h"
#include "support/driver.h"
#include "support/records.h"

namespace {

// `size` bytes of an encoded record from `at` on.
std::string_view field(const record_bytes& bytes, std::size_t at, std::size_t size)
{
    // The view points into `bytes`, so the record has to outlive it.
    return {reinterpret_cast<const char*>(bytes.data()) + at, size};
}

student make(const char* text1, std::int32_t number, std::int32_t score, const char* text2)
{
    // strncpy adds no zero byte when the text has word_max characters or more, so the record
    // starts zeroed.
    student record{};
    std::strncpy(record.text1, text1, word_max);
    record.number = number;
    record.score = score;
    std::strncpy(record.text2, text2, word_max);
    return record;
}

TEST(record_layout, numbers_are_little_endian_twos_complement)
{
    struct {
        std::int32_t value;
        const char* bytes;
    } cases[] = {{300, "2c 01 00 00"}, {-2, "fe ff ff ff"}, {10, "0a 00 00 00"}, {26, "1a 00 00 00"},
                 {INT32_MIN, "00 00 00 80"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The score differs from the number in each case (300 gives 100, -2 gives 102), so mixing
        // up the two fields shows. Taking the remainder first keeps INT32_MIN from overflowing the
        // subtraction: it gives 100 + 48 = 148.
        record_bytes bytes = encode_record(make("a", c.value, 100 - c.value % 100, "b"));
        EXPECT_EQ(hex(field(bytes, number_at, 4)), c.bytes);
        EXPECT_EQ(decode_record(bytes.data()).number, c.value);
        EXPECT_EQ(record_number(bytes.data()), c.value);
    }
}

TEST(record_layout, fields_stand_where_the_file_puts_them)
{
    record_bytes bytes = encode_record(make("Li", 7, 85, "Wei"));
    // The explicit length brings the zero byte into the comparison; a view made from the bare
    // literal would stop before it.
    EXPECT_EQ(field(bytes, text1_at, 3), std::string_view("Li\0", 3));
    EXPECT_EQ(hex(field(bytes, score_at, 4)), "55 00 00 00");
    EXPECT_EQ(field(bytes, text2_at, 4), std::string_view("Wei\0", 4));
}

TEST(record_layout, word_without_its_zero_byte_is_cut_when_read)
{
    record_bytes bytes{};
    // Both fields are filled to their last byte, so no zero ends either word. Decoding has to give
    // up the last byte for one, or building the strings below would read past the array.
    std::memset(bytes.data() + text1_at, 'x', word_field);
    std::memset(bytes.data() + text2_at, 'y', word_field);
    student record = decode_record(bytes.data());
    EXPECT_EQ(std::string(record.text1), std::string(99, 'x'));
    EXPECT_EQ(std::string(record.text2), std::string(99, 'y'));
}

// The record file's functions work on "date.txt" in the current folder.
class record_file : public testing::Test {
protected:
    scratch_dir folder;
    // Taken while the fixture is constructed, before SetUp changes the folder. TearDown goes back
    // before `folder` is destroyed.
    std::string previous = std::filesystem::current_path();

    void SetUp() override { std::filesystem::current_path(folder.path()); }
    void TearDown() override { std::filesystem::current_path(previous); }

    // `tail` goes after the last record as it is, to make files that are not a whole number of
    // records.
    void write_records(const std::vector<student>& records, std::string tail = "")
    {
        std::string bytes;
        for (const student& record : records) {
            record_bytes encoded = encode_record(record);
            bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
        }
        folder.write("date.txt", bytes + tail);
    }

    std::vector<std::int32_t> loaded_numbers()
    {
        record_reader file(default_record_file);
        // ASSERT_TRUE can't be used here, as it needs a function that returns void.
        EXPECT_TRUE(file.open());
        std::vector<std::int32_t> numbers;
        // An empty block means the end of the file. Stepping by record_size relies on each block
        // holding whole records.
        for (auto block = file.next_records(); !block.empty(); block = file.next_records())
            for (std::size_t at = 0; at < block.size(); at += record_size)
                numbers.push_back(record_number(block.data() + at));
        return numbers;
    }
};

TEST_F(record_file, loading_takes_whole_records_and_ignores_a_short_tail)
{
    write_records({make("a", 1, 10, "b"), make("c", 2, 20, "d")});
    EXPECT_EQ(loaded_numbers(), (std::vector<std::int32_t>{1, 2}));
    // Two records of 208 bytes and a tail of 84 make the 500 bytes checked below.
    write_records({make("a", 1, 10, "b"), make("c", 2, 20, "d")}, std::string(84, 'z'));
    EXPECT_EQ(std::filesystem::file_size("date.txt"), 500u);
    EXPECT_EQ(loaded_numbers(), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(record_file, loading_reads_past_any_block_boundary)
{
    // Each record's number is its place in the file, so one lost, repeated or moved where two
    // blocks meet shows at once.
    std::vector<student> records;
    for (int i = 0; i < 2000; ++i)
        records.push_back(make("n", i, i % 101, "m"));
    write_records(records, "short");
    std::vector<std::int32_t> numbers = loaded_numbers();
    ASSERT_EQ(numbers.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(numbers[static_cast<std::size_t>(i)], i);
}

TEST_F(record_file, has_record_needs_one_whole_record)
{
    // 207 and 208 stand on either side of one whole record. The bytes are all zero, so only the
    // size can decide.
    for (std::size_t size : {0u, 100u, 207u, 208u}) {
        SCOPED_TRACE(size);
        folder.write("date.txt", std::string(size, '\0'));
        record_reader file(default_record_file);
        ASSERT_TRUE(file.open());
        EXPECT_EQ(file.has_record(), size >= record_size);
    }
}

TEST_F(record_file, append_adds_exactly_one_record_after_the_others)
{
    write_records({make("first", 1, 10, "x")});
    record_appender file(default_record_file);
    ASSERT_TRUE(file.open());
    // The number 10 and the score 26 put the bytes 0a and 1a in the record. A stream that wrote LF
    // as CR LF would make the file longer than two records.
    ASSERT_EQ(file.append_and_close(make("second", 10, 26, "y")), append_result::written);
    EXPECT_EQ(std::filesystem::file_size("date.txt"), 2 * record_size);
    EXPECT_EQ(loaded_numbers(), (std::vector<std::int32_t>{1, 10}));
}

TEST_F(record_file, missing_file_is_made_by_append_and_clear_but_not_by_search)
{
    record_reader reader(default_record_file);
    EXPECT_FALSE(reader.open());
    EXPECT_FALSE(std::filesystem::exists("date.txt"));
    record_appender appender(default_record_file);
    ASSERT_TRUE(appender.open());
    EXPECT_EQ(std::filesystem::file_size("date.txt"), 0u);
    // Removed again so that clearing, too, starts from a missing file.
    std::filesystem::remove("date.txt");
    ASSERT_TRUE(clear_record_file(default_record_file));
    EXPECT_EQ(std::filesystem::file_size("date.txt"), 0u);
}

// The bytes the undoer makes of `old`, fed in pieces cut at `cuts`.
std::string undone(const std::string& old, const std::vector<std::size_t>& cuts)
{
    // One undoer takes all the pieces, because whether a CR at the end of a piece goes depends on
    // the first byte of the next. finish tells it that nothing more follows.
    line_end_undoer undoer;
    std::vector<unsigned char> out;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        // The cuts must ascend and stay within `old`, or the unsigned length wraps round. Two
        // equal cuts feed an empty piece.
        undoer.feed({reinterpret_cast<const unsigned char*>(old.data()) + from, cut - from}, out);
        from = cut;
    }
    undoer.feed({reinterpret_cast<const unsigned char*>(old.data()) + from, old.size() - from}, out);
    undoer.finish(out);
    return {out.begin(), out.end()};
}

// A text stream wrote every LF as CR LF and left everything else as it
// was; so only a CR right before an LF goes, wherever the reads cut.
TEST(line_end_undoer, takes_back_exactly_the_cr_before_each_lf_at_any_block_cut)
{
    // In "\r\r\n" the first CR stands before another CR and stays, while the second stands before
    // the LF and goes, leaving "\r\n".
    struct {
        const char* name;
        std::string old;
        std::string recovered;
    } cases[] = {
        {"CR LF", "a\r\nb", "a\nb"},
        {"lone CR stays", "a\rb", "a\rb"},
        {"CR at the end stays", "ab\r", "ab\r"},
        {"CR before a CR LF stays", "\r\r\n", "\r\n"},
        {"CRs and LFs in turn", "\r\n\r\n\r\r\n\n\r", "\n\n\r\n\n\r"},
        {"26 and zero bytes stay", std::string("\x1a\0\r\n\0\x1a", 6), std::string("\x1a\0\n\0\x1a", 5)},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(undone(c.old, {})), hex(c.recovered));
        // Cuts at 0 and at the full size give an empty first or last piece. For "a\r\nb" the cut
        // at 2 parts the CR from its LF.
        for (std::size_t cut = 0; cut <= c.old.size(); ++cut) {
            SCOPED_TRACE(cut);
            EXPECT_EQ(hex(undone(c.old, {cut})), hex(c.recovered));
            // Starting at `cut` includes an empty middle piece, which must not make the undoer
            // forget a CR before it.
            for (std::size_t second = cut; second <= c.old.size(); ++second)
                EXPECT_EQ(hex(undone(c.old, {cut, second})), hex(c.recovered)) << "and at " << second;
        }
    }
}

} // namespace
