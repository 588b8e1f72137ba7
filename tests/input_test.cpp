#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/input.h"

namespace {

// The typed bytes as a stream, as the screens' standard input is one.
struct typed {
    explicit typed(const std::string& bytes)
        : text(bytes), stream(fmemopen(text.data(), text.size(), "r"), &std::fclose)
    {
    }

    std::string rest() const
    {
        std::string left;
        for (int c = std::getc(stream.get()); c != EOF; c = std::getc(stream.get()))
            left.push_back(static_cast<char>(c));
        return left;
    }

    std::string text;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream;
};

// What a question's tries make of the typed bytes, one a try, in turn, up
// to the end of the input: the number, "out of range" or "no number".
std::vector<std::string> tries_of(typed& in)
{
    std::vector<std::string> tries;
    for (;;) {
        std::string taken;
        const number_read got = read_answer(taken, in.stream.get());
        if (got.status == read_status::end_of_input)
            return tries;
        tries.push_back(got.status == read_status::ok             ? std::to_string(got.value)
                        : got.status == read_status::out_of_range ? "out of range"
                                                                  : "no number");
    }
}

// The number reader's rules, which every screen shares; each screen's own
// test has a row for what that screen does with each status. A question's
// tries read numbers by the same rules, one line one answer: after a
// number, the rest of its line is dropped unless it starts another number.
TEST(read_number, takes_what_the_formatted_read_takes_and_leaves_the_rest)
{
    using tries = std::vector<std::string>;
    const std::string big = "out of range";
    const std::string none = "no number";
    struct {
        const char* input;
        read_status status;
        std::int32_t value;
        const char* rest;
        tries answers; // the tries a question takes from the same bytes
    } cases[] = {
        {"7\n", read_status::ok, 7, "\n", {"7"}},
        {" \t\n\r\n  42 x", read_status::ok, 42, " x", {"42"}},
        {"+0001\n", read_status::ok, 1, "\n", {"1"}},
        {"-0\n", read_status::ok, 0, "\n", {"0"}},
        {"00\n", read_status::ok, 0, "\n", {"0"}},
        {"12abc 1\n", read_status::ok, 12, "abc 1\n", {"12"}},
        {"2147483647\n", read_status::ok, INT32_MAX, "\n", {"2147483647"}},
        {"-2147483648\n", read_status::ok, INT32_MIN, "\n", {"-2147483648"}},
        // Leading zeros are no significant digits: eleven digits, eight of
        // them significant.
        {"00012345678\n", read_status::ok, 12345678, "\n", {"12345678"}},
        {"1\r\n", read_status::ok, 1, "\r\n", {"1"}},
        {"2147483648\n", read_status::out_of_range, 0, "\n", {big}},
        {"-2147483649\n", read_status::out_of_range, 0, "\n", {big}},
        {"4294967301\n", read_status::out_of_range, 0, "\n", {big}}, // 2^32 + 5, not 5
        // Its first ten digits would fit.
        {"12345678901 1\n", read_status::out_of_range, 0, " 1\n", {big, "1"}},
        {"99999999999999999999\n", read_status::out_of_range, 0, "\n", {big}},
        {"99999999999o\n5\n", read_status::out_of_range, 0, "o\n5\n", {big, "5"}},
        {"abc 1\n", read_status::not_a_number, 0, "abc 1\n", {none}},
        {"- 1\n", read_status::not_a_number, 0, " 1\n", {none}},
        // The sign is taken; the number on the next line is not its own.
        {"-\n5\n", read_status::not_a_number, 0, "\n5\n", {none, "5"}},
        {"+", read_status::not_a_number, 0, "", {none}},
        {"", read_status::end_of_input, 0, "", {}},
        {" \n\t\r\n", read_status::end_of_input, 0, "", {}},
        // A slip after a number is no try of its own.
        {"1o\n5\n", read_status::ok, 1, "o\n5\n", {"1", "5"}},
        {"3 x 4\n5\n", read_status::ok, 3, " x 4\n5\n", {"3", "5"}},
        {"5 - 2\n6\n", read_status::ok, 5, " - 2\n6\n", {"5", "6"}},
        {"5 -\n6\n", read_status::ok, 5, " -\n6\n", {"5", "6"}},
        // Numbers typed ahead on one line are answers each.
        {"12 13\n", read_status::ok, 12, " 13\n", {"12", "13"}},
        {"5 -2 +3\n", read_status::ok, 5, " -2 +3\n", {"5", "-2", "3"}},
        {"1-2\n", read_status::ok, 1, "-2\n", {"1", "-2"}},
        {"1\t2\r\n7", read_status::ok, 1, "\t2\r\n7", {"1", "2", "7"}},
        {"4 5x 6\n7\n", read_status::ok, 4, " 5x 6\n7\n", {"4", "5", "7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        typed in(c.input);
        const number_read got = read_number(in.stream.get());
        EXPECT_EQ(got.status, c.status);
        if (c.status == read_status::ok) {
            EXPECT_EQ(got.value, c.value);
        }
        EXPECT_EQ(in.rest(), c.rest);
        typed again(c.input);
        EXPECT_EQ(tries_of(again), c.answers);
    }
}

// A student number of a screen that takes only a number alone on its
// line: the whole line is taken, whatever it holds.
TEST(read_number, alone_on_its_line_or_none)
{
    struct {
        const char* input;
        read_status status;
        std::int32_t value;
        const char* rest;
    } cases[] = {
        {"2023040114\n1\n", read_status::ok, 2023040114, "1\n"},
        {"\n  2023 \t\r\n1\n", read_status::ok, 2023, "1\n"},
        {"7", read_status::ok, 7, ""},
        {"2023O40114\n1\n", read_status::not_a_number, 0, "1\n"},
        {"2023 40114\n1\n", read_status::not_a_number, 0, "1\n"},
        {"2023-1\n1\n", read_status::not_a_number, 0, "1\n"},
        {"abc\n1\n", read_status::not_a_number, 0, "1\n"},
        {"-\n1\n", read_status::not_a_number, 0, "1\n"},
        {"99999999999\n1\n", read_status::out_of_range, 0, "1\n"},
        {"99999999999x\n1\n", read_status::not_a_number, 0, "1\n"},
        {" \n", read_status::end_of_input, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        typed in(c.input);
        const number_read got = read_number_alone(in.stream.get());
        EXPECT_EQ(got.status, c.status);
        if (c.status == read_status::ok) {
            EXPECT_EQ(got.value, c.value);
        }
        EXPECT_EQ(in.rest(), c.rest);
    }
}

TEST(read_word, takes_a_word_whole_and_keeps_at_most_the_limit)
{
    struct {
        const char* input;
        read_status status;
        const char* text;
        const char* rest;
    } cases[] = {
        {"Wang 4711\n", read_status::ok, "Wang", " 4711\n"},
        {"\n\r\n\tabc\r\n", read_status::ok, "abc", "\r\n"},
        {"abcde\n", read_status::ok, "abcde", "\n"},
        {"abcdef gh", read_status::too_long, "abcde", " gh"},
        // Bytes of a GBK or UTF-8 word are no whitespace in any locale.
        {"\xa1\xa0\xe3\x80\x80 x", read_status::ok, "\xa1\xa0\xe3\x80\x80", " x"},
        {"", read_status::end_of_input, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        typed in(c.input);
        const word_read got = read_word(5, in.stream.get());
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(in.rest(), c.rest);
    }
}

TEST(drop_line, drops_up_to_and_with_the_newline)
{
    typed in("abc 1\r\n0\n");
    drop_line(in.stream.get());
    EXPECT_EQ(in.rest(), "0\n");
}

// What the test keeps of a try for the history: the bytes the number's
// read took, whatever came of it, and for one that is no number the word
// left on its dropped line. It reads as read_number reads.
TEST(read_number, keeping_takes_the_same_and_keeps_the_bytes_it_took)
{
    const std::string long_digits(150, '7');
    struct {
        std::string input;
        read_status status;
        std::string taken;
        std::string rest;
    } cases[] = {
        {" \n+0017 x\n", read_status::ok, "+0017", " x\n"},
        {"-2\n", read_status::ok, "-2", "\n"},
        {"99999999999 1\n", read_status::out_of_range, "99999999999", " 1\n"},
        {long_digits + "\n", read_status::out_of_range, long_digits.substr(0, taken_max), "\n"},
        {"abc 16\n", read_status::not_a_number, "", "abc 16\n"},
        {"-x1\n", read_status::not_a_number, "-", "x1\n"},
        {"- 1\n", read_status::not_a_number, "-", " 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        typed in(c.input);
        std::string taken = "left from before";
        const number_read got = read_number(taken, in.stream.get());
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(in.rest(), c.rest);
    }
}

TEST(drop_line, keeping_its_word_returns_the_bytes_up_to_the_first_whitespace)
{
    struct {
        std::string input;
        std::string word;
        std::string rest;
    } cases[] = {
        {"abc 16\n0\n", "abc", "0\n"},
        {"x1\n", "x1", ""},
        {" 1\n2\n", "", "2\n"},
        {std::string(150, 'w') + "\n", std::string(taken_max, 'w'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        typed in(c.input);
        EXPECT_EQ(drop_line_keeping_word(in.stream.get()), c.word);
        EXPECT_EQ(in.rest(), c.rest);
    }
}

} // namespace
