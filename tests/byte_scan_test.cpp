#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "files/byte_scan.h"

namespace {

using chunk_bytes = std::array<unsigned char, 8>;

// The plain loop that the scan stands in for: where the first byte equal
// to one of `targets` is, if any.
std::optional<std::size_t> first_equal(const chunk_bytes& bytes, std::initializer_list<unsigned char> targets)
{
    for (std::size_t at = 0; at < bytes.size(); ++at)
        for (unsigned char target : targets)
            if (bytes[at] == target)
                return at;
    return std::nullopt;
}

// The scan's answer for the same question, as the readers ask it.
std::optional<std::size_t> scanned(const chunk_bytes& bytes, std::initializer_list<unsigned char> targets)
{
    const std::uint64_t chunk = eight_bytes(bytes.data());
    std::uint64_t flags = 0;
    for (unsigned char target : targets)
        flags |= bytes_equal(chunk, target);
    if (flags == 0)
        return std::nullopt;
    return first_flagged(flags);
}

std::string shown(const chunk_bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes)
        text += std::string(" ") + digits[b >> 4] + digits[b & 15];
    return text;
}

// The bytes where a borrow or a carry between bytes goes wrong: the ends
// of a byte, of its low seven bits, and the neighbours of the target.
std::array<unsigned char, 9> edges_around(unsigned char target)
{
    return {0x00, 0x01, 0x7f, 0x80, 0x81, 0xff, static_cast<unsigned char>(target - 1),
            static_cast<unsigned char>(target + 1), static_cast<unsigned char>(target ^ 0x80)};
}

TEST(byte_scan, first_byte_is_the_lowest)
{
    if (!eight_at_a_time)
        GTEST_SKIP() << "the readers scan eight bytes at a time only where the first byte is the lowest";
    const chunk_bytes bytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    EXPECT_EQ(eight_bytes(bytes.data()), 0xefcdab8967452301u);
    // At an odd address too, as a field starts anywhere in a block.
    const unsigned char block[9] = {0xff, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    EXPECT_EQ(eight_bytes(block + 1), 0xefcdab8967452301u);
}

// Every byte value at every offset, among bytes at the edges before and
// after it, for every target: the scan finds what the plain loop finds.
TEST(byte_scan, finds_what_a_plain_loop_finds)
{
    if (!eight_at_a_time)
        GTEST_SKIP() << "the readers scan eight bytes at a time only where the first byte is the lowest";
    std::size_t wrong = 0;
    for (unsigned target = 0; target < 256; ++target) {
        const auto t = static_cast<unsigned char>(target);
        for (unsigned char before : edges_around(t))
            for (unsigned char after : edges_around(t))
                for (std::size_t at = 0; at < 8; ++at) {
                    chunk_bytes bytes;
                    for (std::size_t i = 0; i < 8; ++i)
                        bytes[i] = i < at ? before : after;
                    for (unsigned value = 0; value < 256; ++value) {
                        bytes[at] = static_cast<unsigned char>(value);
                        std::size_t plain = 0; // 8: none
                        while (plain < 8 && bytes[plain] != t)
                            ++plain;
                        const std::uint64_t flags = bytes_equal(eight_bytes(bytes.data()), t);
                        const std::size_t found = flags == 0 ? 8 : first_flagged(flags);
                        if (found != plain && ++wrong <= 10)
                            ADD_FAILURE() << "looking for " << target << " in" << shown(bytes);
                    }
                }
    }
    EXPECT_EQ(wrong, 0u);
}

// The history's reader looks for either of two bytes at once, in every
// order and with both in one chunk.
TEST(byte_scan, finds_the_first_of_two_bytes)
{
    if (!eight_at_a_time)
        GTEST_SKIP() << "the readers scan eight bytes at a time only where the first byte is the lowest";
    const unsigned char comma = ',', line_end = '\n';
    for (std::size_t first = 0; first < 8; ++first)
        for (std::size_t second = 0; second < 8; ++second)
            for (unsigned char filler : {0x00, 0x0b, 0x2d, 0x80, 0xff}) {
                chunk_bytes bytes;
                bytes.fill(filler);
                bytes[second] = line_end;
                bytes[first] = comma;
                SCOPED_TRACE(shown(bytes));
                EXPECT_EQ(scanned(bytes, {comma, line_end}), first_equal(bytes, {comma, line_end}));
                EXPECT_EQ(scanned(bytes, {comma, line_end}), std::min(first, second));
            }
}

} // namespace
