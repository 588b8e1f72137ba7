/*
 * Converts words between UTF-8 and the GBK family one character at a time, and measures the
 * columns that UTF-8 text takes. Each platform branch defines the same pair of helpers,
 * character_to_utf8 and code_point_to, so the code below them is shared. Decoding finds where each
 * character ends and passes its bytes to the first helper; encoding walks the code points and
 * passes those beyond ASCII to the second. Decoding relies on a failed character_to_utf8 leaving
 * the output as it was, since it then tries another reading of the same bytes.
 */
#include "console/words.h"

#include <algorithm>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

constexpr char32_t replacement = 0xfffd;

// The system's tables do the conversions: iconv's on Linux, the code
// pages of the Windows console (the one the pupil typed in) there.
#ifdef _WIN32

// A character of the encoding's `size` bytes at `bytes`, appended in UTF-8.
bool character_to_utf8(text_encoding encoding, const char* bytes, int size, std::string& out)
{
    // Room for one UTF-16 unit or a surrogate pair, the most that one character needs.
    wchar_t wide[2];
    // With MB_ERR_INVALID_CHARS, bytes that stand for nothing give 0 instead of a substitute
    // character, so the caller learns of the failure.
    const int got = MultiByteToWideChar(code_page_of(encoding), MB_ERR_INVALID_CHARS, bytes, size, wide, 2);
    if (got == 1) {
        append_utf8(out, static_cast<char32_t>(wide[0]));
        return true;
    }
    // Two units count only as a surrogate pair: two separate characters would mean that the bytes
    // were not one. For example d840 dc00 gives 0x10000 + (0x40 << 10) + 0 = U+20000.
    if (got == 2 && wide[0] >= 0xd800 && wide[0] <= 0xdbff && wide[1] >= 0xdc00 && wide[1] <= 0xdfff) {
        append_utf8(out, 0x10000 + ((static_cast<char32_t>(wide[0]) - 0xd800) << 10) + (wide[1] - 0xdc00));
        return true;
    }
    return false;
}

void code_point_to(text_encoding encoding, char32_t point, std::string& out)
{
    wchar_t wide[2];
    int units = 1;
    if (point >= 0x10000) {
        // The pair carries the 20 bits above 0x10000, ten in each half: U+20000 leaves 0x10000, so
        // the halves are d840 and dc00.
        wide[0] = static_cast<wchar_t>(0xd800 + ((point - 0x10000) >> 10));
        wide[1] = static_cast<wchar_t>(0xdc00 + ((point - 0x10000) & 0x3ff));
        units = 2;
    } else {
        wide[0] = static_cast<wchar_t>(point);
    }
    char bytes[4];
    BOOL defaulted = FALSE;
    // GBK needs `defaulted` to tell a substituted character from a real one. For GB18030 it is not
    // asked for and stays FALSE, so there the returned length alone decides.
    const int got = WideCharToMultiByte(code_page_of(encoding), 0, wide, units, bytes, sizeof bytes, nullptr,
                                        encoding == text_encoding::gb18030 ? nullptr : &defaulted);
    if (got <= 0 || defaulted)
        out += '?';
    else
        out.append(bytes, static_cast<std::size_t>(got));
}

#else

const char* iconv_name(text_encoding encoding)
{
    return encoding == text_encoding::gb18030 ? "GB18030" : "GBK";
}

// A conversion descriptor keeps state between calls and may never be used
// by two threads at once, and the export converts words on several: so
// each thread opens its own, kept for the thread's life. iconv_open gives
// (iconv_t)-1 when the system has no such conversion.
class conversion {
public:
    conversion(const char* to, const char* from) : descriptor(iconv_open(to, from)) {}
    // A copy would close the same descriptor a second time.
    conversion(const conversion&) = delete;
    conversion& operator=(const conversion&) = delete;
    ~conversion()
    {
        if (opened())
            iconv_close(descriptor);
    }

    // Converts the bytes of one character and appends the result to `out`. The result is gathered
    // in a local buffer first, so a failure leaves `out` unchanged; eight bytes are ample, as a
    // character takes at most four in these encodings.
    bool run(const char* in, std::size_t size, std::string& out)
    {
        if (!opened())
            return false;
        char buffer[8];
        char* in_at = const_cast<char*>(in);
        char* out_at = buffer;
        std::size_t in_left = size;
        std::size_t out_left = sizeof buffer;
        // Puts the descriptor back in its initial state, so that nothing from an earlier, perhaps
        // failed, conversion affects this one.
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        if (iconv(descriptor, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) || in_left != 0)
            return false;
        out.append(buffer, sizeof buffer - out_left);
        return true;
    }

private:
    bool opened() const { return reinterpret_cast<std::intptr_t>(descriptor) != -1; }

    iconv_t descriptor;
};

bool character_to_utf8(text_encoding encoding, const char* bytes, int size, std::string& out)
{
    // Both descriptors are opened on a thread's first call, whichever encoding it asks for, and
    // later calls reuse them.
    thread_local conversion from_gbk("UTF-8", iconv_name(text_encoding::gbk));
    thread_local conversion from_gb18030("UTF-8", iconv_name(text_encoding::gb18030));
    return (encoding == text_encoding::gb18030 ? from_gb18030 : from_gbk)
        .run(bytes, static_cast<std::size_t>(size), out);
}

void code_point_to(text_encoding encoding, char32_t point, std::string& out)
{
    thread_local conversion to_gbk(iconv_name(text_encoding::gbk), "UTF-8");
    thread_local conversion to_gb18030(iconv_name(text_encoding::gb18030), "UTF-8");
    std::string utf8;
    append_utf8(utf8, point);
    // iconv takes bytes, not code points, so the character goes through UTF-8. A failed run has
    // appended nothing, so the '?' stands alone in its place.
    if (!(encoding == text_encoding::gb18030 ? to_gb18030 : to_gbk).run(utf8.data(), utf8.size(), out))
        out += '?';
}

#endif

// The East Asian wide and full-width ranges that Chinese text uses, as
// terminals show them.
bool is_wide(char32_t point)
{
    // The gaps between ranges matter: U+303F, for one, lies between the second and the third and
    // counts as one column.
    return (point >= 0x1100 && point <= 0x115f) || (point >= 0x2e80 && point <= 0x303e)
           || (point >= 0x3041 && point <= 0x33ff) || (point >= 0x3400 && point <= 0x4dbf)
           || (point >= 0x4e00 && point <= 0x9fff) || (point >= 0xa000 && point <= 0xa4cf)
           || (point >= 0xac00 && point <= 0xd7a3) || (point >= 0xf900 && point <= 0xfaff)
           || (point >= 0xfe30 && point <= 0xfe4f) || (point >= 0xff00 && point <= 0xff60)
           || (point >= 0xffe0 && point <= 0xffe6) || (point >= 0x20000 && point <= 0x3fffd);
}

} // namespace

std::string word_as_utf8(std::string_view word)
{
    // UTF-8 is tested first and for the whole word, so bytes that would also read as GBK stay as
    // they are when they form valid UTF-8.
    if (is_utf8(word))
        return std::string(word);
    std::string out;
    // Two GBK bytes usually become three in UTF-8. This is only an estimate: a word of many bad
    // bytes, three bytes of output each, makes the string grow.
    out.reserve(word.size() * 3 / 2 + 3);
    for (std::size_t at = 0; at < word.size();) {
        auto byte = static_cast<unsigned char>(word[at]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
        } else if (starts_gb18030_four(word.substr(at))
                   && character_to_utf8(text_encoding::gb18030, word.data() + at, 4, out)) {
            at += 4;
        } else if (at + 1 < word.size() && gbk_lead(byte) && gbk_trail(static_cast<unsigned char>(word[at + 1]))
                   && character_to_utf8(text_encoding::gbk, word.data() + at, 2, out)) {
            at += 2;
        } else {
            // The next byte may still start a character of its own.
            append_utf8(out, replacement);
            // Only one byte is skipped: c4 20 gives U+FFFD and then the space, which a step of two
            // would lose.
            ++at;
        }
    }
    return out;
}

std::string utf8_as(text_encoding encoding, std::string_view utf8)
{
    if (encoding == text_encoding::utf8)
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for_each_code_point(utf8, [encoding, &out](char32_t point) {
        // ASCII is the same byte in each of these encodings, so it needs no system conversion.
        if (point < 0x80)
            out += static_cast<char>(point);
        else
            code_point_to(encoding, point, out);
    });
    return out;
}

void append_utf8(std::string& out, char32_t point)
{
    // The point's size picks the length, and each byte after the first carries six bits. U+4F60
    // takes the three-byte form: 4 gives e4, 3d gives bd and 20 gives a0.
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
    // Figures and most words are ASCII, a column a byte.
    if (std::ranges::all_of(utf8, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return utf8.size();
    std::size_t columns = 0;
    // One ASCII letter followed by U+4F60 is four bytes but three columns, 1 + 2.
    for_each_code_point(utf8, [&columns](char32_t point) { columns += is_wide(point) ? 2 : 1; });
    return columns;
}
