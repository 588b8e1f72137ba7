#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Record files as the tests make and read them, by the layout alone and
// not through the program's own codec.

inline constexpr std::size_t record_length = 208;
// Where each field of a record starts, and a word field's size: the word
// and its zero byte.
inline constexpr std::size_t text1_at = 0;
inline constexpr std::size_t number_at = 100;
inline constexpr std::size_t score_at = 104;
inline constexpr std::size_t text2_at = 108;
inline constexpr std::size_t word_field = 100;

// A record as it stands in the file: the two words up to their zero bytes.
struct stored_record {
    std::string text1;
    std::int32_t number = 0;
    std::int32_t score = 0;
    std::string text2;

    bool operator==(const stored_record&) const = default;
};

std::string describe(const stored_record& record);
void PrintTo(const stored_record& record, std::ostream* out);

// The four bytes of a number as the file holds it: little-endian.
std::string le32(std::int32_t value);

// Bytes as two hex digits each, parted by spaces: "2c 01 00 00".
std::string hex(std::string_view bytes);

// The bytes of a record file with these records, with junk after each
// word's zero byte, which readers must ignore and writers must keep.
std::string file_of(const std::vector<stored_record>& records);

// Splits the contents of a record file into records. Nothing when it is
// not a whole number of 208-byte records, each word ended by a zero byte.
std::optional<std::vector<stored_record>> parse_records(const std::string& file);

// The file as the old program's text stream wrote `records`: every 0A
// as 0D 0A.
std::string text_mode(const std::string& records);
