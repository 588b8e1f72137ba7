#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report_fixture.h"
#include "support/csv.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/records.h"
#include "support/texts.h"

// The export read back as a spreadsheet reads it: the table in file order,
// every byte and number as stored, formulas disarmed, an empty file's
// header.

namespace {


// The CSV, read back, is the table: a header, then every record in file
// order, each word in UTF-8, formulas disarmed.
TEST_F(reports, csv_read_back_is_the_table)
{
    folder.write("class.dat", fixture_file());
    std::string out = as_sent(output_of({"-f", "class.dat", "--export"}));

    csv_rows wanted = {{"first_word", "number", "second_word", "score"}};
    for (const fixture_record& r : fixture())
        wanted.push_back({r.csv1, std::to_string(r.number), r.csv2, std::to_string(r.score)});
    if (windows_program()) {
        ASSERT_EQ(out.substr(0, bom.size()), bom);
        out.erase(0, bom.size());
    }
    std::optional<csv_rows> read = read_csv(out);
    ASSERT_TRUE(read) << "not RFC 4180 CSV:\n" << out;
    ASSERT_EQ(read->size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "header" : fixture()[i - 1].name);
        EXPECT_EQ((*read)[i], wanted[i]);
    }
}

// A byte that must be quoted is seen wherever it stands, in words of
// every length, and what follows a short word's zero byte never reaches
// the CSV.
TEST_F(reports, csv_sees_every_byte_of_words_of_every_length)
{
    std::vector<stored_record> records;
    for (std::size_t length = 1; length <= 24; ++length) {
        records.push_back({std::string(length, 'p'), static_cast<std::int32_t>(length), 50, std::string(length, 'q')});
        for (std::size_t at = 0; at < length; ++at)
            for (char odd : {',', '"', '\n'}) {
                std::string word(length, 'x');
                word[at] = odd;
                records.push_back({word, static_cast<std::int32_t>(at), 60, word});
            }
    }
    expect_exported_rows(records);
}

// A spreadsheet that trims leading blanks took ` =1+1` for a formula: the
// guard looks past spaces and full-width spaces, in GBK and in UTF-8, and
// leaves alone a word that only starts with blanks.
TEST_F(reports, csv_guard_looks_past_leading_blanks)
{
    const std::string full_width_space = "\xe3\x80\x80";
    const std::vector<std::pair<std::string, std::string>> words = {
        {" =1+1", "' =1+1"},
        {"   +1", "'   +1"},
        {" \t-1", "' \t-1"},
        {full_width_space + "=1+1", "'" + full_width_space + "=1+1"},
        {gbk("\u3000\u3000@x"), "'" + full_width_space + full_width_space + "@x"},
        {" " + full_width_space + " =A1", "' " + full_width_space + " =A1"},
        {" plain", " plain"},
        {full_width_space + "word", full_width_space + "word"},
        {"   ", "   "},
        {"a =1", "a =1"},
    };
    std::vector<stored_record> records;
    std::vector<std::string> exported;
    for (const auto& [stored, shown] : words) {
        records.push_back({stored, 1, 50, "b"});
        exported.push_back(shown);
    }
    expect_exported_rows(records, exported);
}

// Every number is written as its own, from the smallest to the largest,
// whatever was written before it.
TEST_F(reports, csv_writes_every_number_as_its_own)
{
    const std::int32_t values[] = {0, 9, 10, 99, 100, 101, 127, 128, -1, -128, 2147483647, -2147483647 - 1};
    std::vector<stored_record> records;
    for (int round = 0; round < 2; ++round)
        for (std::int32_t number : values)
            for (std::int32_t score : values)
                records.push_back({"a", number, score, "b"});
    expect_exported_rows(records);
}

// A file of several chunks, which workers of their own read at once:
// the lines come in the file's order, each once.
TEST_F(reports, csv_of_a_large_file_keeps_the_files_order)
{
    std::vector<stored_record> records;
    for (int i = 0; i < 16000; ++i)
        records.push_back({"p" + std::to_string(i % 7), i, i % 101, "c"});
    expect_exported_rows(records);
}

// An empty file still gives the header, so that a spreadsheet knows the
// columns.
TEST_F(reports, csv_of_an_empty_file_is_its_header)
{
    folder.write("class.dat", "");
    EXPECT_EQ(as_sent(output_of({"--file=class.dat", "--export"})),
              (windows_program() ? bom : "") + "first_word,number,second_word,score\r\n");
}

} // namespace
