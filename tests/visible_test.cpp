#include <gtest/gtest.h>

#include <string>

#include "console/charset.h"
#include "console/visible.h"

namespace {

// What a file name or a word from a file becomes before it reaches the
// teacher's terminal: every byte that could act on it shown, every whole
// character of the encoding kept.
TEST(visible, shows_the_bytes_that_could_act_on_a_terminal_and_keeps_whole_characters)
{
    struct {
        const char* text;
        text_encoding encoding;
        const char* shown;
    } cases[] = {
        {"class3.csv", text_encoding::utf8, "class3.csv"},
        {"", text_encoding::utf8, ""},
        {"a\x1b]0;owned\x07\x1b[2J.dat", text_encoding::utf8, "a\\x1b]0;owned\\x07\\x1b[2J.dat"},
        {"tab\there\r\n", text_encoding::gbk, "tab\\x09here\\x0d\\x0a"},
        {"\x7f", text_encoding::gb18030, "\\x7f"},
        {"\xe7\x8e\x8b \xf0\x9f\x98\x80", text_encoding::utf8, "\xe7\x8e\x8b \xf0\x9f\x98\x80"},
        // C1 controls: U+009B is a terminal's CSI; U+00A0 is text.
        {"\xc2\x9b" "2J\xc2\xa0", text_encoding::utf8, "\\xc2\\x9b2J\xc2\xa0"},
        // Bytes that start no whole UTF-8 character, a cut one at the end.
        {"\x9b\xff\xe7\x8e", text_encoding::utf8, "\\x9b\\xff\\xe7\\x8e"},
        {"\xc0\xaf\xed\xa0\x80", text_encoding::utf8, "\\xc0\\xaf\\xed\\xa0\\x80"},
        // GBK: 王 is CD F5; C2 9B is a character of its own there.
        {"\xcd\xf5\xc2\x9b", text_encoding::gbk, "\xcd\xf5\xc2\x9b"},
        {"\xcd\x1b[2J", text_encoding::gbk, "\\xcd\\x1b[2J"},
        {"\x80\xff\xcd", text_encoding::gbk, "\\x80\\xff\\xcd"},
        // GB18030's four bytes whole; as GBK they are no character.
        {"\x81\x30\x89\x38", text_encoding::gb18030, "\x81\x30\x89\x38"},
        {"\x81\x30\x89\x38", text_encoding::gbk, "\\x810\\x898"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(visible(each.text, each.encoding), each.shown) << each.text;
}

TEST(visible, keeps_a_zero_byte_inside_the_text_visible)
{
    EXPECT_EQ(visible(std::string("a\0b", 3), text_encoding::utf8), "a\\x00b");
}

// A word kept to a number of bytes loses a character cut short at its end
// and nothing else.
TEST(without_cut_end, drops_a_character_cut_short_at_the_end_only)
{
    struct {
        const char* text;
        text_encoding encoding;
        const char* kept;
    } cases[] = {
        {"ab", text_encoding::utf8, "ab"},
        {"a\xe7\x8e\x8b", text_encoding::utf8, "a\xe7\x8e\x8b"},
        {"a\xe7\x8e", text_encoding::utf8, "a"},
        {"a\xe7", text_encoding::utf8, "a"},
        {"a\xf0\x9f\x98", text_encoding::utf8, "a"},
        {"a\xe7" "b", text_encoding::utf8, "a\xe7" "b"}, // no piece of a character: a byte of neither
        {"a\xcd\xf5", text_encoding::gbk, "a\xcd\xf5"},
        {"a\xcd", text_encoding::gbk, "a"},
        {"\xcd\xf5\xcd", text_encoding::gbk, "\xcd\xf5"},
        {"\xcd\xcd", text_encoding::gbk, "\xcd\xcd"}, // 0xCD after a lead is its trail
        {"a\x81\x30\x89", text_encoding::gb18030, "a"},
        {"a\x81\x30", text_encoding::gb18030, "a"},
        {"a\x81\x30\x89\x38", text_encoding::gb18030, "a\x81\x30\x89\x38"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(without_cut_end(each.encoding, each.text), each.kept) << each.text;
}

} // namespace
