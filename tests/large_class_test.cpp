#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/page.h"
#include "support/records.h"
#include "support/report_runs.h"
#include "support/text_report.h"

// A class too large for one worker, one chunk of the file or one block of
// the table: each number's records lie in chunks far apart, which
// different workers read, and the rows are made a block at a time.

namespace {

// What a student's row must show, worked out record by record.
struct expected_row {
    std::int32_t number = 0;
    int tests = 0;
    int best = 0;
    int latest = 0;
    int total = 0;
    std::string text1;
    std::string text2;
    std::vector<std::string> first_words; // in the order they first came
};

// The mean of whole scores to one decimal, as the report rounds it half up.
std::string mean_of(int total, int tests)
{
    const int tenths = (20 * total + tests) / (2 * tests);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::map<std::int32_t, expected_row> expected_of(const std::vector<stored_record>& records)
{
    std::map<std::int32_t, expected_row> rows;
    for (const stored_record& record : records) {
        expected_row& row = rows[record.number];
        row.number = record.number;
        row.best = row.tests == 0 ? record.score : std::max(row.best, record.score);
        ++row.tests;
        row.total += record.score;
        row.latest = record.score;
        row.text1 = record.text1;
        row.text2 = record.text2;
        if (std::find(row.first_words.begin(), row.first_words.end(), record.text1) == row.first_words.end())
            row.first_words.push_back(record.text1);
    }
    return rows;
}

// `students` numbers from the lowest to the highest there are, spread
// out: each has a record in the file's first half and one in its second,
// in the other order, and every thousandth comes back with another first
// word. The latest scores are 60 or more, so that no row is marked.
std::vector<stored_record> district(int students)
{
    std::vector<std::int32_t> numbers = {-2147483647 - 1, 2147483647};
    for (int i = 0; numbers.size() < static_cast<std::size_t>(students); ++i)
        numbers.push_back(i * 7919 - 80000000);
    std::vector<stored_record> records;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        records.push_back({"a" + std::to_string(i), numbers[i], static_cast<std::int32_t>(i % 101), "first"});
    for (std::size_t i = numbers.size(); i-- > 0;) {
        const std::string word = (i % 1000 == 0 ? "b" : "a") + std::to_string(i);
        records.push_back({word, numbers[i], static_cast<std::int32_t>(60 + i % 41), "second"});
    }
    return records;
}

class large_class : public report_runs {
protected:
    void SetUp() override
    {
        records = district(20000);
        expected = expected_of(records);
        folder.write("district.dat", file_of(records));
    }

    std::vector<stored_record> records;
    std::map<std::int32_t, expected_row> expected;
};

// Every student's row, in the order of the numbers, in the text report
// and on the page.
TEST_F(large_class, every_students_row_is_whole_and_in_order)
{
    const std::string out = output_of({"-f", "district.dat", "--report"}, {{"LC_ALL", "C.UTF-8"}});
    const text_report text = read_text_report(out);
    parsed_page page(output_of({"-f", "district.dat", "--report=html"}));
    ASSERT_TRUE(page.ok());
    const std::vector<std::vector<std::string>> cells = student_rows(page);
    EXPECT_NE(out.find("\nTests: " + std::to_string(records.size()) + "\nStudents: " + std::to_string(expected.size())
                       + "\n"),
              std::string::npos);
    ASSERT_EQ(text.table.size(), expected.size());
    ASSERT_EQ(cells.size(), expected.size());
    std::size_t at = 0;
    for (const auto& [number, row] : expected) {
        SCOPED_TRACE(number);
        const std::vector<std::string> figures = {std::to_string(number), std::to_string(row.tests),
                                                  std::to_string(row.best), std::to_string(row.latest),
                                                  mean_of(row.total, row.tests)};
        std::vector<std::string> line = figures;
        line.insert(line.end(), {text.table[at][5], row.text1, row.text2});
        EXPECT_EQ(text.table[at], line);
        std::vector<std::string> cell_line = {""};
        cell_line.insert(cell_line.end(), figures.begin(), figures.end());
        cell_line.insert(cell_line.end(), {cells[at][6], row.text1, row.text2});
        EXPECT_EQ(cells[at], cell_line);
        ++at;
    }
}

// A number whose first word changed between parts of the file that
// different workers read is warned of with both words, in the order
// they came, each with its tests; no other number is.
TEST_F(large_class, a_first_word_changed_far_apart_is_warned_of)
{
    parsed_page page(output_of({"-f", "district.dat", "--report=html"}));
    ASSERT_TRUE(page.ok());
    std::vector<std::string> warnings;
    for (xmlNode* list : page.find("ul", "warnings"))
        for (xmlNode* item : parsed_page::children(list, "li"))
            warnings.push_back(parsed_page::text_of(item));
    std::vector<std::string> wanted;
    for (const auto& [number, row] : expected)
        if (row.first_words.size() > 1)
            wanted.push_back("Student number " + std::to_string(number) + " has more than one first word: "
                             + row.first_words[0] + " (1 test), " + row.first_words[1] + " (1 test)");
    EXPECT_EQ(wanted.size(), 20u);
    EXPECT_EQ(warnings, wanted);
}

// Two large files: each file's rows are its own, and all of them count
// a number in both once.
TEST_F(large_class, two_large_files_count_a_shared_number_once)
{
    std::vector<stored_record> other;
    for (int i = 0; i < 12000; ++i)
        other.push_back({"o", i * 7919 - 80000000 + (i % 2), 75, "other"});
    folder.write("other.dat", file_of(other));
    std::map<std::int32_t, expected_row> both = expected;
    for (const auto& [number, row] : expected_of(other))
        both[number] = row;
    const std::string out = output_of({"-f", "district.dat", "-f", "other.dat", "--report"}, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_NE(out.find("All files\nTests: " + std::to_string(records.size() + other.size()) + "\nStudents: "
                       + std::to_string(both.size()) + "\n"),
              std::string::npos)
        << part_of(out, "All files");
    EXPECT_EQ(read_text_report(out).table.size(), expected.size() + other.size());
}

} // namespace
