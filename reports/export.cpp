#include "reports/export.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "reports/results.h"
#include "records/csv_word.h"
#include "records/student.h"
#include "console/words.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

// CSV as RFC 4180 has it: CR LF after every line, a field that holds a
// comma, a quote or a line break in quotes, with its quotes doubled.

namespace {

constexpr std::string_view header = "first_word,number,second_word,score\r\n";

// The bytes that a field takes as they are: printable ASCII but for the
// quote and the comma. Most words are nothing else.
constexpr auto plain_bytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7f; ++c)
        plain[c] = c != '"' && c != ',';
    return plain;
}();

// A line takes at most two words of 99 bytes, each byte as up to three
// bytes of UTF-8 (U+FFFD), with quotes, and two numbers.
constexpr std::size_t line_room = 1024;
constexpr std::size_t buffer_size = 1 << 16;

// Each of these writes at `to` and returns the end of what it wrote. They
// work on a pointer of their own, not on a buffer object, as that is what
// lets the compiler keep the place in a register.

char* put(char* to, std::string_view text)
{
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// The digits of the numbers met lately. A class has few student numbers
// and scores, and writing a number's digits anew costs more than the rest
// of its line.
class number_digits {
public:
    number_digits()
    {
        for (std::int32_t value = 0; value < small_count; ++value) {
            entry& known = small_[static_cast<std::size_t>(value)];
            known.value = value;
            known.size = static_cast<unsigned char>(
                std::to_chars(known.digits, known.digits + sizeof known.digits, value).ptr - known.digits);
        }
    }

    char* put(char* to, std::int32_t value)
    {
        // Scores, from 0 to 100, come one a line: looked up at once, with
        // no branch on their count of digits.
        if (static_cast<std::uint32_t>(value) < small_count) {
            const entry& known = small_[static_cast<std::size_t>(value)];
            std::memcpy(to, known.digits, 4);
            return to + known.size;
        }
        entry& known = entries_[(static_cast<std::uint32_t>(value) * 0x9e3779b1u) >> (32 - entry_bits)];
        if (known.size == 0 || known.value != value) {
            known.value = value;
            known.size = static_cast<unsigned char>(
                std::to_chars(known.digits, known.digits + sizeof known.digits, value).ptr - known.digits);
        }
        std::memcpy(to, known.digits, sizeof known.digits);
        return to + known.size;
    }

private:
    static constexpr std::int32_t small_count = 128;
    static constexpr int entry_bits = 11;
    struct entry {
        std::int32_t value = 0;
        unsigned char size = 0; // 0: nothing here yet
        char digits[11] = {};   // "-2147483648" at most
    };
    std::array<entry, small_count> small_{};
    std::array<entry, 1 << entry_bits> entries_{};
};

// Flags the bytes of `x` that are not plain; the lowest flag is that of
// its first such byte (flags above it may be false, as borrows and
// carries start only at such a byte).
std::uint64_t not_plain(std::uint64_t x)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = ones << 7;
    auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below_space = (x - ones * 0x20) & ~x & highs;
    const std::uint64_t past_tilde = ((x + ones) | x) & highs;
    return below_space | past_tilde | has_zero(x ^ (ones * '"')) | has_zero(x ^ (ones * ','));
}

// A word that is not plain ASCII, or looks like a formula: in UTF-8,
// quoted when it must be, with its leading quote.
char* put_other_word(char* to, std::string_view stored)
{
    return put_csv_word(to, word_as_utf8(stored));
}

// A word that the short plain words' way can't take.
char* put_word(char* to, std::string_view stored)
{
    const bool plain = std::ranges::all_of(stored, [](char c) { return plain_bytes[static_cast<unsigned char>(c)]; });
    if (plain && !looks_like_formula(stored))
        return put(to, stored);
    return put_other_word(to, stored);
}

// The first byte of a chunk, from its low end, that has its flag set;
// 8 when none has.
std::size_t first_flagged(std::uint64_t flags)
{
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
}

// A word of a record field, written. Most words are plain and shorter
// than 16 bytes: those are found, checked and copied from the field's
// first 16 bytes with no branch on their length, which varies from line
// to line and would be mispredicted. Any other word goes the long way.
char* put_field_word(char* to, const unsigned char* field)
{
    static_assert(word_max + 1 >= 16);
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101;
        auto zeros = [](std::uint64_t v) { return (v - ones) & ~v & (ones << 7); };
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::memcpy(&low, field, 8);
        std::memcpy(&high, field + 8, 8);
        // A zero byte is not plain, so the word is plain when its first
        // byte that is not is its zero byte.
        const std::size_t zero_low = first_flagged(zeros(low));
        const std::size_t size = zero_low < 8 ? zero_low : 8 + first_flagged(zeros(high));
        const std::size_t other_low = first_flagged(not_plain(low));
        const std::size_t other = other_low < 8 ? other_low : 8 + first_flagged(not_plain(high));
        if (size < 16 && other == size && !looks_like_formula({reinterpret_cast<const char*>(field), size})) {
            std::memcpy(to, &low, 8);
            std::memcpy(to + 8, &high, 8);
            return to + size;
        }
    }
    return put_word(to, record_detail::word_at(field));
}

char* put_line(char* to, const unsigned char* record, number_digits& numbers)
{
    to = put_field_word(to, record + offsetof(student, text1));
    *to++ = ',';
    to = numbers.put(to, record_number(record));
    *to++ = ',';
    to = put_field_word(to, record + offsetof(student, text2));
    *to++ = ',';
    to = numbers.put(to, record_score(record));
    return put(to, "\r\n");
}

} // namespace

int export_records()
{
    const auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
    char* const end = buffer.get() + buffer_size;
    char* to = buffer.get();
    bool written = true;
    auto flush = [&] {
        const auto size = static_cast<std::size_t>(to - buffer.get());
        written = std::fwrite(buffer.get(), 1, size, stdout) == size && written;
        to = buffer.get();
    };
#ifdef _WIN32
    // The line ends are CR LF already, and must not become CR CR LF; the
    // byte-order mark lets spreadsheet programs there take the text for
    // UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    to = put(to, "\xef\xbb\xbf");
#endif
    to = put(to, header);
    const auto numbers = std::make_unique<number_digits>();
    bool opened = false; // nothing at all is written for a file that can't be opened
    const reading outcome = read_record_blocks([&](std::span<const unsigned char> block) {
        opened = true;
        char* place = to; // in a register, not through the capture
        for (std::size_t at = 0; at < block.size(); at += record_size) {
            if (static_cast<std::size_t>(end - place) < line_room) {
                to = place;
                flush();
                place = to;
            }
            place = put_line(place, block.data() + at, *numbers);
        }
        to = place;
    });
    if (opened || outcome.ok)
        flush();
    return finish_report(outcome, written);
}
