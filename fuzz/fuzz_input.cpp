// The readers of typed input, fed arbitrary bytes as standard input's
// content. The first two bytes choose the word limit and the order of the
// reads; each read is then judged against the text that it took, worked out
// here from the bytes alone.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/input.h"

namespace {

[[noreturn]] void fail(const char* what, int line)
{
    std::fprintf(stderr, "fuzz_input:%d: %s\n", line, what);
    std::abort();
}

#define CHECK(condition) ((condition) ? (void)0 : fail(#condition, __LINE__))

// The C locale's whitespace, which is what "%d" and "%s" skip.
bool space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

std::size_t skip_space(std::string_view text, std::size_t at)
{
    while (at < text.size() && space(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

// What read_number must have done from `from`, given that it left the
// stream at `to`. Returns whether it ended in a way that its callers
// answer by dropping the line.
bool check_number(std::string_view text, std::size_t from, std::size_t to, const number_read& got)
{
    std::size_t at = skip_space(text, from);
    if (at == text.size()) {
        CHECK(got.status == read_status::end_of_input);
        CHECK(to == text.size());
        return false;
    }
    bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+')
        ++at;
    if (at == text.size() || !digit(static_cast<unsigned char>(text[at]))) {
        CHECK(got.status == read_status::not_a_number);
        CHECK(to == at); // the sign is taken, the byte that stopped it is not
        return true;
    }
    // Saturates well above every 32-bit magnitude, so no digit run overflows.
    std::int64_t magnitude = 0;
    for (; at < text.size() && digit(static_cast<unsigned char>(text[at])); ++at)
        if (magnitude <= INT64_C(1) << 40)
            magnitude = magnitude * 10 + (text[at] - '0');
    CHECK(to == at);
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) {
        CHECK(got.status == read_status::out_of_range);
    } else {
        CHECK(got.status == read_status::ok);
        CHECK(got.value == value);
    }
    return false;
}

void check_word(std::string_view text, std::size_t from, std::size_t to, std::size_t limit,
                const word_read& got)
{
    CHECK(got.text.size() <= limit);
    std::size_t at = skip_space(text, from);
    if (at == text.size()) {
        CHECK(got.status == read_status::end_of_input);
        CHECK(got.text.empty());
        CHECK(to == text.size());
        return;
    }
    std::size_t end = at;
    while (end < text.size() && !space(static_cast<unsigned char>(text[end])))
        ++end;
    CHECK(to == end);
    std::string_view word = text.substr(at, end - at);
    if (word.size() > limit) {
        CHECK(got.status == read_status::too_long);
        CHECK(got.text == word.substr(0, limit));
    } else {
        CHECK(got.status == read_status::ok);
        CHECK(got.text == word);
    }
}

void check_drop(std::string_view text, std::size_t from, std::size_t to)
{
    std::size_t newline = text.find('\n', from);
    CHECK(to == (newline == std::string_view::npos ? text.size() : newline + 1));
}

std::size_t position(std::FILE* in)
{
    long at = std::ftell(in);
    CHECK(at >= 0);
    return static_cast<std::size_t>(at);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::size_t limit = data[0];
    const unsigned order = data[1]; // four reads of two bits, over and over
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    CHECK(in != nullptr);
    // Every round takes at least one byte, as the program's screens drop
    // the line after a read that is not a number: no input keeps it reading.
    std::size_t rounds = 0;
    for (std::size_t at = 0; at < text.size(); ++rounds) {
        CHECK(rounds <= text.size());
        std::size_t from = at;
        switch ((order >> (2 * (rounds % 4))) & 3) {
        case 0:
        case 1: {
            number_read got = read_number(in);
            at = position(in);
            if (check_number(text, from, at, got)) {
                drop_line(in);
                std::size_t dropped_from = at;
                at = position(in);
                check_drop(text, dropped_from, at);
            }
            break;
        }
        case 2: {
            word_read got = read_word(limit, in);
            at = position(in);
            check_word(text, from, at, limit, got);
            break;
        }
        default:
            drop_line(in);
            at = position(in);
            check_drop(text, from, at);
            break;
        }
        CHECK(at > from);
    }
    // At the end every reader says so and waits for nothing.
    CHECK(read_number(in).status == read_status::end_of_input);
    CHECK(read_word(limit, in).status == read_status::end_of_input);
    std::fclose(in);
    return 0;
}
