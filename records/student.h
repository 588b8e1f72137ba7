#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "files/byte_scan.h"

// One finished test, as typed by the pupil, with its score. In memory and
// in the record file alike: text1 (100 bytes), number (4), score (4),
// text2 (100); each word is at most 99 bytes and ends in a zero byte, and
// the numbers are little-endian two's complement.
struct student {
    char text1[100];
    std::int32_t number;
    std::int32_t score;
    char text2[100];
};

static_assert(sizeof(student) == 208);
static_assert(offsetof(student, text1) == 0);
static_assert(offsetof(student, number) == 100);
static_assert(offsetof(student, score) == 104);
static_assert(offsetof(student, text2) == 108);

inline constexpr std::size_t record_size = sizeof(student);
inline constexpr std::size_t word_max = sizeof(student::text1) - 1;
inline constexpr int table_slots = 10;

// The records of this run's tests, by test; the search loads the first
// records of the file here too. The table's given name in this system.
extern student stu[table_slots];

using record_bytes = std::array<unsigned char, record_size>;

record_bytes encode_record(const student& record);

// A word that lacks its zero byte (a damaged file) is cut to 99 bytes, so
// that a decoded record always holds two proper strings.
student decode_record(const unsigned char* bytes);

// A 32-bit number of the file layout.
inline std::int32_t get_int32(const unsigned char* in)
{
    std::uint32_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, in, 4); // one load, where the compiler makes four of the loop
    } else {
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    }
    return static_cast<std::int32_t>(bits);
}

// The number of a record still in its file layout, without decoding it.
// Inline, as the search calls it for every record of the file.
inline std::int32_t record_number(const unsigned char* bytes)
{
    return get_int32(bytes + offsetof(student, number));
}

inline std::int32_t record_score(const unsigned char* bytes)
{
    return get_int32(bytes + offsetof(student, score));
}

namespace record_detail {
inline std::string_view word_at(const unsigned char* field)
{
    // Eight bytes at a time, never past the field: a report looks at every
    // word of a large file.
    std::size_t length = 0;
    if constexpr (eight_at_a_time) {
        for (; length + 8 <= word_max; length += 8)
            if (const std::uint64_t zeros = bytes_equal(eight_bytes(field + length), 0); zeros != 0)
                return {reinterpret_cast<const char*>(field), length + first_flagged(zeros)};
    }
    while (length < word_max && field[length] != 0)
        ++length;
    return {reinterpret_cast<const char*>(field), length};
}
} // namespace record_detail

// The words of a record still in its file layout, as decode_record gives
// them (a word without its zero byte ends at word_max bytes), for the
// reports that go through every record of a file.
inline std::string_view record_text1(const unsigned char* bytes)
{
    return record_detail::word_at(bytes + offsetof(student, text1));
}

inline std::string_view record_text2(const unsigned char* bytes)
{
    return record_detail::word_at(bytes + offsetof(student, text2));
}
