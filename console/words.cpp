#include "console/words.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

constexpr char32_t replacement = 0xfffd;

// GBK's two-byte characters: a lead byte 81-FE, then a trail byte 40-7E
// or 80-FE.
bool gbk_lead(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xfe;
}

bool gbk_trail(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xfe && byte != 0x7f;
}

// The system's tables do the conversions: iconv's on Linux, the code
// page 936 of the Windows console (the one the pupil typed in) there.
#ifdef _WIN32

bool gbk_pair_to_utf8(const char pair[2], std::string& out)
{
    wchar_t wide[2];
    int got = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, pair, 2, wide, 2);
    if (got != 1)
        return false;
    append_utf8(out, static_cast<char32_t>(wide[0]));
    return true;
}

void code_point_to_gbk(char32_t point, std::string& out)
{
    wchar_t wide[2];
    int units = 1;
    if (point >= 0x10000) {
        wide[0] = static_cast<wchar_t>(0xd800 + ((point - 0x10000) >> 10));
        wide[1] = static_cast<wchar_t>(0xdc00 + ((point - 0x10000) & 0x3ff));
        units = 2;
    } else {
        wide[0] = static_cast<wchar_t>(point);
    }
    char bytes[4];
    BOOL defaulted = FALSE;
    int got = WideCharToMultiByte(936, 0, wide, units, bytes, sizeof bytes, nullptr, &defaulted);
    if (got <= 0 || defaulted)
        out += '?';
    else
        out.append(bytes, static_cast<std::size_t>(got));
}

#else

// One conversion descriptor for each direction, kept for the run; iconv_open
// gives (iconv_t)-1 when it has none.
bool convert(iconv_t cd, const char* in, std::size_t size, std::string& out)
{
    if (reinterpret_cast<std::intptr_t>(cd) == -1)
        return false;
    char buffer[8];
    char* in_at = const_cast<char*>(in);
    char* out_at = buffer;
    std::size_t in_left = size;
    std::size_t out_left = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) || in_left != 0)
        return false;
    out.append(buffer, sizeof buffer - out_left);
    return true;
}

bool gbk_pair_to_utf8(const char pair[2], std::string& out)
{
    static iconv_t cd = iconv_open("UTF-8", "GBK");
    return convert(cd, pair, 2, out);
}

void code_point_to_gbk(char32_t point, std::string& out)
{
    static iconv_t cd = iconv_open("GBK", "UTF-8");
    std::string utf8;
    append_utf8(utf8, point);
    if (!convert(cd, utf8.data(), utf8.size(), out))
        out += '?';
}

#endif

// The East Asian wide and full-width ranges that Chinese text uses, as
// terminals show them.
bool is_wide(char32_t point)
{
    return (point >= 0x1100 && point <= 0x115f) || (point >= 0x2e80 && point <= 0x303e)
           || (point >= 0x3041 && point <= 0x33ff) || (point >= 0x3400 && point <= 0x4dbf)
           || (point >= 0x4e00 && point <= 0x9fff) || (point >= 0xa000 && point <= 0xa4cf)
           || (point >= 0xac00 && point <= 0xd7a3) || (point >= 0xf900 && point <= 0xfaff)
           || (point >= 0xfe30 && point <= 0xfe4f) || (point >= 0xff00 && point <= 0xff60)
           || (point >= 0xffe0 && point <= 0xffe6) || (point >= 0x20000 && point <= 0x3fffd);
}

} // namespace

bool is_utf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80; // the second byte's range
        unsigned char high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0)
                low = 0xa0; // no overlong form
            if (lead == 0xed)
                high = 0x9f; // no surrogate
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0)
                low = 0x90;
            if (lead == 0xf4)
                high = 0x8f; // nothing past U+10FFFF
        } else {
            return false;
        }
        if (at + length > bytes.size())
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            auto byte = static_cast<unsigned char>(bytes[at + i]);
            if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xbf))
                return false;
        }
        at += length;
    }
    return true;
}

std::string word_as_utf8(std::string_view word)
{
    if (is_utf8(word))
        return std::string(word);
    std::string out;
    out.reserve(word.size() * 3 / 2 + 3);
    for (std::size_t at = 0; at < word.size();) {
        auto byte = static_cast<unsigned char>(word[at]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
        } else if (at + 1 < word.size() && gbk_lead(byte) && gbk_trail(static_cast<unsigned char>(word[at + 1]))
                   && gbk_pair_to_utf8(word.data() + at, out)) {
            at += 2;
        } else {
            // The next byte may still start a character of its own.
            append_utf8(out, replacement);
            ++at;
        }
    }
    return out;
}

std::string utf8_as_gbk(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for_each_code_point(utf8, [&out](char32_t point) {
        if (point < 0x80)
            out += static_cast<char>(point);
        else
            code_point_to_gbk(point, out);
    });
    return out;
}

void append_utf8(std::string& out, char32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xc0 | point >> 6);
        out += static_cast<char>(0x80 | (point & 0x3f));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xe0 | point >> 12);
        out += static_cast<char>(0x80 | (point >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (point & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | point >> 18);
        out += static_cast<char>(0x80 | (point >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (point >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (point & 0x3f));
    }
}

std::size_t display_width(std::string_view utf8)
{
    std::size_t columns = 0;
    for_each_code_point(utf8, [&columns](char32_t point) { columns += is_wide(point) ? 2 : 1; });
    return columns;
}
