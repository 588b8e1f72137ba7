/*
 * Writes words as CSV fields, marking those that look like formulas, and takes such lines apart
 * again. Both directions ask looks_like_formula, so a mark added on writing is recognised on
 * reading. The mark sits inside the quotes, so unguarded needs a field that csv_fields has already
 * split off.
 */
#include "files/csv_word.h"

// Some spreadsheet programs trim blanks first: spaces, and the full-width
// space of Chinese text (U+3000, in UTF-8); a tab is a sign of its own.
bool looks_like_formula(std::string_view word)
{
    constexpr std::string_view full_width_space = "\xe3\x80\x80";
    for (;;) {
        if (word.starts_with(' '))
            word.remove_prefix(1);
        else if (word.starts_with(full_width_space))
            word.remove_prefix(full_width_space.size());
        else
            break;
    }
    if (word.empty())
        return false;
    switch (word.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

void append_csv_word(std::string& out, std::string_view utf8)
{
    const bool quoted = utf8.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quoted)
        out += '"';
    // After the opening quote, so that the mark is part of the field: =1,2 becomes "'=1,2".
    if (looks_like_formula(utf8))
        out += '\'';
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    if (quoted)
        out += '"';
}

std::string_view unguarded(std::string_view field)
{
    if (field.size() > 1 && field.front() == '\'' && looks_like_formula(field.substr(1)))
        return field.substr(1);
    return field;
}

std::optional<std::vector<std::string>> csv_fields(std::string_view line)
{
    // One field from the start: an empty line gives one empty field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        // Tested before the closing quote, or a doubled one would end the field: """" opens, adds
        // one quote and closes.
        if (quoted && c == '"' && at + 1 < line.size() && line[at + 1] == '"')
            fields.back() += line[++at];
        else if (c == '"' && (quoted || fields.back().empty()))
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    if (quoted)
        return std::nullopt;
    return fields;
}
