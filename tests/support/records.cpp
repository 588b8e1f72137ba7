/*
 * Turns records into file bytes and back, working from the header's offsets alone. Words end at a
 * zero byte and numbers are put together by shifts, so the host's byte order plays no part.
 * Building fills unused bytes with junk; parsing checks the file's length, then each word's end,
 * and gives up the whole file at the first misfit.
 */
#include "support/records.h"

namespace {

std::int32_t get_int32(const std::string& in, std::size_t at)
{
    std::uint32_t bits = 0;
    // Through unsigned char first, or a byte from 80 up could be sign-extended over the higher
    // bits. 2c 01 00 00 gives 44 + 256 = 300.
    for (std::size_t i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

std::optional<std::string> get_word(const std::string& in, std::size_t at)
{
    // The search runs on past the field, so a zero byte found at or beyond its end counts as none.
    std::size_t end = in.find('\0', at);
    if (end == std::string::npos || end >= at + word_field)
        return std::nullopt;
    return in.substr(at, end - at);
}

} // namespace

std::string describe(const stored_record& record)
{
    return "{" + record.text1 + ", " + std::to_string(record.number) + ", " + std::to_string(record.score)
           + ", " + record.text2 + "}";
}

void PrintTo(const stored_record& record, std::ostream* out)
{
    *out << describe(record);
}

std::string le32(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((bits >> (8 * i)) & 0xff);
    return bytes;
}

std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    for (unsigned char byte : bytes) {
        if (!shown.empty())
            shown += ' ';
        shown += digits[byte >> 4];
        shown += digits[byte & 15];
    }
    return shown;
}

std::string file_of(const std::vector<stored_record>& records)
{
    std::string file;
    for (const stored_record& record : records) {
        // Each replacement below is as long as what it replaces, so the record stays 208 bytes.
        std::string bytes(record_length, '\xa5');
        bytes.replace(text1_at, record.text1.size() + 1, record.text1.c_str(), record.text1.size() + 1);
        bytes.replace(number_at, 4, le32(record.number));
        bytes.replace(score_at, 4, le32(record.score));
        bytes.replace(text2_at, record.text2.size() + 1, record.text2.c_str(), record.text2.size() + 1);
        file += bytes;
    }
    return file;
}

std::optional<std::vector<stored_record>> parse_records(const std::string& file)
{
    // An empty file passes and gives an empty list, not nothing. The check also keeps the
    // fixed-offset reads below within the string.
    if (file.size() % record_length != 0)
        return std::nullopt;
    std::vector<stored_record> records;
    for (std::size_t at = 0; at < file.size(); at += record_length) {
        std::optional<std::string> text1 = get_word(file, at + text1_at);
        std::optional<std::string> text2 = get_word(file, at + text2_at);
        if (!text1 || !text2)
            return std::nullopt;
        records.push_back({*text1, get_int32(file, at + number_at), get_int32(file, at + score_at), *text2});
    }
    return records;
}

std::string text_mode(const std::string& records)
{
    std::string written;
    // Number bytes are changed too: a score of 10, 0a 00 00 00, becomes five bytes.
    for (char byte : records) {
        if (byte == '\n')
            written += '\r';
        written += byte;
    }
    return written;
}
