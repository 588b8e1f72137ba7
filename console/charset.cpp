/*
 * Finds where characters begin and end in UTF-8, GBK and GB18030 text by looking at byte ranges,
 * without converting anything. The range tests feed character_length, which measures the whole
 * character at the front of a text, and bytes_to_come, which counts what a started one still
 * lacks. without_cut_end walks a text with both, to drop a character cut off at its end. No state
 * is kept between calls.
 */
#include "console/charset.h"

#include <algorithm>

unsigned code_page_of(text_encoding encoding)
{
    switch (encoding) {
    case text_encoding::utf8:
        return utf8_code_page;
    case text_encoding::gb18030:
        return gb18030_code_page;
    case text_encoding::gbk:
        break;
    }
    return gbk_code_page;
}

bool is_utf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // A byte that announces no tail gives length 1 and is refused here; the size test keeps
        // the loop below inside the text.
        const std::size_t length = 1 + static_cast<std::size_t>(utf8_tail_length(lead));
        if (length == 1 || at + length > bytes.size())
            return false;
        unsigned char low = 0x80; // the second byte's range
        unsigned char high = 0xbf;
        if (lead == 0xe0)
            low = 0xa0; // no overlong form
        else if (lead == 0xed)
            high = 0x9f; // no surrogate
        else if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f; // nothing past U+10FFFF
        for (std::size_t i = 1; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[at + i]);
            if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xbf))
                return false;
        }
        at += length;
    }
    return true;
}

bool gbk_lead(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xfe;
}

// Trail bytes overlap ASCII letters, so a byte can be told apart only by walking from a
// character's start.
bool gbk_trail(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xfe && byte != 0x7f;
}

bool gb18030_digit(unsigned char byte)
{
    return byte >= 0x30 && byte <= 0x39;
}

// A digit is below 0x40 and so never a GBK trail byte: the second byte alone tells the four-byte
// form from a pair.
bool starts_gb18030_four(std::string_view bytes)
{
    const auto at = [bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return bytes.size() >= 4 && gbk_lead(at(0)) && gb18030_digit(at(1)) && gbk_lead(at(2)) && gb18030_digit(at(3));
}

int bytes_to_come(text_encoding encoding, std::string_view start)
{
    if (start.empty())
        return 0;
    const auto first = static_cast<unsigned char>(start[0]);
    const int had = static_cast<int>(start.size());
    switch (encoding) {
    case text_encoding::utf8:
        // The lead alone decides: E4 B8 has 2 of 3 bytes, so 1 is to come.
        return had > utf8_tail_length(first) ? 0 : 1 + utf8_tail_length(first) - had;
    case text_encoding::gbk:
        return gbk_lead(first) && had == 1 ? 1 : 0;
    case text_encoding::gb18030:
        if (!gbk_lead(first))
            return 0;
        if (had == 1)
            return 1;
        // 81 30 lacks 2 more bytes; after any other second byte nothing is to come.
        return gb18030_digit(static_cast<unsigned char>(start[1])) && had < 4 ? 4 - had : 0;
    }
    return 0;
}

std::size_t character_length(text_encoding encoding, std::string_view text)
{
    if (text.empty())
        return 0;
    const auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x80)
        return 1;
    if (encoding == text_encoding::utf8) {
        const std::size_t length = 1 + static_cast<std::size_t>(utf8_tail_length(first));
        return length > 1 && length <= text.size() && is_utf8(text.substr(0, length)) ? length : 0;
    }
    if (encoding == text_encoding::gb18030 && starts_gb18030_four(text))
        return 4;
    const bool pair = text.size() >= 2 && gbk_lead(first) && gbk_trail(static_cast<unsigned char>(text[1]));
    return pair ? 2 : 0;
}

namespace {

bool is_utf8_tail(std::string_view bytes)
{
    return std::ranges::all_of(bytes, [](char byte) { return (static_cast<unsigned char>(byte) & 0xc0) == 0x80; });
}

} // namespace

std::string_view without_cut_end(text_encoding encoding, std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = character_length(encoding, text.substr(at));
        // bytes_to_come doesn't check UTF-8 tails, so E4 41 would pass for a cut character and
        // lose its 'A' without the last test.
        if (length == 0 && text.size() - at < 4 && bytes_to_come(encoding, text.substr(at)) > 0
            && (encoding != text_encoding::utf8 || is_utf8_tail(text.substr(at + 1))))
            return text.substr(0, at);
        // Bytes that form no character are stepped over singly and kept, so the walk always
        // advances.
        at += length == 0 ? 1 : length;
    }
    return text;
}
