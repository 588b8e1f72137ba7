#include "console/visible.h"

#include "console/encoding.h"

namespace {

void append_escaped(std::string& out, std::string_view bytes)
{
    constexpr char digits[] = "0123456789abcdef";
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        out += "\\x";
        out += digits[value >> 4];
        out += digits[value & 0xf];
    }
}

// The length of the whole character that `rest` starts with, or 0 when its
// first byte starts none.
std::size_t character_length(std::string_view rest, text_encoding encoding)
{
    const auto first = static_cast<unsigned char>(rest[0]);
    if (first < 0x80)
        return 1;
    if (encoding == text_encoding::utf8) {
        const std::size_t length = 1 + static_cast<std::size_t>(utf8_tail_length(first));
        return length > 1 && length <= rest.size() && is_utf8(rest.substr(0, length)) ? length : 0;
    }
    if (encoding == text_encoding::gb18030 && starts_gb18030_four(rest))
        return 4;
    const bool pair = rest.size() >= 2 && gbk_lead(first) && gbk_trail(static_cast<unsigned char>(rest[1]));
    return pair ? 2 : 0;
}

bool is_control(std::string_view character, text_encoding encoding)
{
    const auto first = static_cast<unsigned char>(character[0]);
    if (character.size() == 1)
        return first < 0x20 || first == 0x7f;
    // U+0080-U+009F, which a terminal may take as the escape it stands for.
    return encoding == text_encoding::utf8 && character.size() == 2 && first == 0xc2
           && static_cast<unsigned char>(character[1]) < 0xa0;
}

} // namespace

std::string visible(std::string_view text, text_encoding encoding)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = character_length(text.substr(at), encoding);
        const std::string_view character = text.substr(at, length == 0 ? 1 : length);
        if (length == 0 || is_control(character, encoding))
            append_escaped(out, character);
        else
            out += character;
        at += character.size();
    }
    return out;
}

std::string visible(std::string_view text)
{
    return visible(text, console_encoding());
}
