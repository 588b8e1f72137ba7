#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/records.h"

// What the tests of a test's screens and record share: the record as the
// layout puts it in the file, and a test for each total and rank.

// Each word with its zero byte where the layout puts it, and the numbers
// little-endian; the bytes after a word's zero byte mean nothing.
inline void expect_record(const std::string& file, std::size_t index, const stored_record& f)
{
    SCOPED_TRACE(testing::Message() << "record " << index << " of " << file.size() / record_length);
    ASSERT_GE(file.size(), (index + 1) * record_length);
    const std::string_view record = std::string_view(file).substr(index * record_length, record_length);
    EXPECT_EQ(record.substr(text1_at, f.text1.size() + 1), f.text1 + '\0');
    EXPECT_EQ(hex(record.substr(number_at, 4)), hex(le32(f.number)));
    EXPECT_EQ(hex(record.substr(score_at, 4)), hex(le32(f.score)));
    EXPECT_EQ(record.substr(text2_at, f.text2.size() + 1), f.text2 + '\0');
}

// In each test file's own unnamed namespace, where its PrintTo finds a
// case by its name.
namespace {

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

} // namespace
