#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Looking at eight bytes at a time, for the readers that go through every
// byte of a large file: the record file's words and the history's fields.

inline constexpr bool eight_at_a_time = std::endian::native == std::endian::little;

// The eight bytes at `at`, the first the lowest.
inline std::uint64_t eight_bytes(const void* at)
{
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, at, 8);
    return chunk;
}

// Flags the bytes of `chunk` that equal `byte`. The lowest flag is exact,
// it marks the first such byte; flags above it may be false, as borrows
// start only at such a byte.
inline std::uint64_t bytes_equal(std::uint64_t chunk, unsigned char byte)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    const std::uint64_t zeroed = chunk ^ (ones * byte);
    return (zeroed - ones) & ~zeroed & (ones << 7);
}

// The place of the first flagged byte, when any is flagged.
inline std::size_t first_flagged(std::uint64_t flags)
{
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
}
