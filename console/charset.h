#pragma once

#include <cstddef>
#include <string_view>

// The byte rules of the encodings that the console's texts and the
// pupils' words come in, each written here once.

enum class text_encoding {
    gbk,
    utf8,
    gb18030, // GBK's two-byte characters and its own four-byte ones; the texts are GBK's
};

// The Windows code page of each encoding: its console's, and its tables'.
constexpr unsigned gbk_code_page = 936;
constexpr unsigned gb18030_code_page = 54936;
constexpr unsigned utf8_code_page = 65001;
unsigned code_page_of(text_encoding encoding);

// UTF-8: the bytes that follow `lead` in a character, one to three, or
// none after a byte that leads no character of more than one byte.
inline int utf8_tail_length(unsigned char lead)
{
    return lead >= 0xc2 && lead <= 0xdf   ? 1
           : lead >= 0xe0 && lead <= 0xef ? 2
           : lead >= 0xf0 && lead <= 0xf4 ? 3
                                          : 0;
}


// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates
// or code points past U+10FFFF).
bool is_utf8(std::string_view bytes);

// GBK's two-byte characters: a lead byte 81-FE, then a trail byte 40-7E
// or 80-FE.
bool gbk_lead(unsigned char byte);
bool gbk_trail(unsigned char byte);

// GB18030's four-byte characters: a GBK lead byte, a digit 30-39, a lead
// byte, a digit. No GBK character has a digit after its lead byte.
bool gb18030_digit(unsigned char byte);
bool starts_gb18030_four(std::string_view bytes);

// How many bytes the character that `start` begins still needs in
// `encoding`: 0 once it is whole, or when its first byte starts no
// character of more than one byte.
int bytes_to_come(text_encoding encoding, std::string_view start);

// The length of the whole character that `text` starts with in
// `encoding`, or 0 when its first byte starts none (or one cut short).
std::size_t character_length(text_encoding encoding, std::string_view text);

// The text without a character cut short at its end, as a word kept to a
// number of bytes may have one.
std::string_view without_cut_end(text_encoding encoding, std::string_view text);
