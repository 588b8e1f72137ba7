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
        // A run of printable ASCII, one byte a character in every encoding
        // here, goes in whole: most words are nothing else.
        std::size_t run = at;
        while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7f)
            ++run;
        out.append(text.substr(at, run - at));
        at = run;
        if (at == text.size())
            break;
        const std::size_t length = character_length(encoding, text.substr(at));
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
