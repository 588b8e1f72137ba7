#pragma once

#include <string>
#include <string_view>

#include "console/charset.h"

// The words of a record are the bytes that the pupil's console delivered:
// UTF-8 on most terminals, GBK on a Chinese Windows console, GB18030 in a
// GB18030 locale. These turn them into one known encoding for the reports,
// the export and the history.

// The word in UTF-8: as it is when it is UTF-8 already, otherwise read as
// GB18030: GBK's two-byte characters and GB18030's four-byte ones, where a
// byte that starts no such character becomes U+FFFD. Only a word with a
// four-byte character reads otherwise than as GBK.
std::string word_as_utf8(std::string_view word);

// UTF-8 text in `encoding`, with '?' for each character that it lacks
// (GBK lacks many, GB18030 none).
std::string utf8_as(text_encoding encoding, std::string_view utf8);

// Calls `each` with every code point of well-formed UTF-8 text.
template <class Each>
void for_each_code_point(std::string_view utf8, Each each)
{
    for (std::size_t at = 0; at < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = 1 + static_cast<std::size_t>(utf8_tail_length(lead));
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
