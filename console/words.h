#pragma once

#include <string>
#include <string_view>

// The words of a record are the bytes that the pupil's console delivered:
// UTF-8 on most terminals, GBK on a Chinese Windows console. These turn
// them into one known encoding for the reports and the export.

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates
// or code points past U+10FFFF).
bool is_utf8(std::string_view bytes);

// The word in UTF-8: as it is when it is UTF-8 already, otherwise read as
// GBK, where a byte that starts no GBK character becomes U+FFFD.
std::string word_as_utf8(std::string_view word);

// UTF-8 text in GBK, with '?' for each character that GBK lacks.
std::string utf8_as_gbk(std::string_view utf8);

// Calls `each` with every code point of well-formed UTF-8 text.
template <class Each>
void for_each_code_point(std::string_view utf8, Each each)
{
    for (std::size_t at = 0; at < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[at]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i)
            point = point << 6 | (static_cast<unsigned char>(utf8[at + i]) & 0x3f);
        each(point);
        at += length;
    }
}

// Appends the code point to `out` in UTF-8.
void append_utf8(std::string& out, char32_t point);

// The columns that well-formed UTF-8 text takes in a terminal: two for the
// wide characters of East Asian scripts, one for the others.
std::size_t display_width(std::string_view utf8);
