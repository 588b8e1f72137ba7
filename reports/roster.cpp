/*
 * Loads a pupil list in one pass and answers lookups on it. read_roster takes the whole file as
 * bytes, cuts it into lines, turns the first into column positions and each later line that isn't
 * blank into a pupil, then sorts by number and looks for repeats. An error travels up as a
 * sentence and an empty string means success, so the first fault ends the reading. pupil_of counts
 * on the order that sort leaves behind.
 */
#include "reports/roster.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "console/words.h"
#include "files/csv_word.h"

namespace {

// A newline at the very end adds no empty line, but blank lines in between are kept, so index + 1
// is the line's number in the file: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(std::string text)
{
    // A UTF-8 byte order mark left in place would become part of the first column's name, and the
    // header would be refused.
    if (text.starts_with("\xef\xbb\xbf"))
        text.erase(0, 3);
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (line.ends_with('\r'))
            line.pop_back();
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

std::string trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    return std::string(text.substr(start, text.find_last_not_of(" \t") - start + 1));
}

// Positions of the columns within a row, from 0; -1 stands for a column the header doesn't name.
struct columns {
    int number = -1;
    int name = -1;
    int class_name = -1;
    std::size_t count = 0;
};

std::string read_header(const std::vector<std::string>& header, columns& found)
{
    found.count = header.size();
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string field = trimmed(header[i]);
        // An unknown name also binds to class_name here, which does no harm as the check below
        // returns before anything is written through it.
        int& column = field == "number" ? found.number : field == "name" ? found.name : found.class_name;
        if (field != "number" && field != "name" && field != "class")
            return "line 1: unknown column '" + word_as_utf8(field) + "'; the header is number,name and an optional class";
        if (column != -1)
            return "line 1: the column '" + field + "' is named twice";
        column = static_cast<int>(i);
    }
    if (found.number == -1 || found.name == -1)
        return "line 1: the header must name the columns number and name";
    return {};
}

std::string read_pupil(const std::vector<std::string>& fields, const columns& found, std::size_t line,
                       roster_pupil& pupil)
{
    const std::string at = "line " + std::to_string(line) + ": ";
    // This has to come before the fields are picked out: the positions came from a header of
    // found.count fields, so an equal count keeps them in range.
    if (fields.size() != found.count)
        return at + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + ", not "
               + std::to_string(found.count) + " as the header has";
    const std::string number = trimmed(fields[static_cast<std::size_t>(found.number)]);
    // Parsing stops at the first character that isn't part of a number, so "12a" would pass as 12
    // without the check on `end`. A number too large for 32 bits sets `error`.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), pupil.number);
    if (number.empty() || error != std::errc{} || end != number.data() + number.size())
        return at + "'" + word_as_utf8(number) + "' is no student number";
    pupil.name = word_as_utf8(trimmed(fields[static_cast<std::size_t>(found.name)]));
    if (pupil.name.empty())
        return at + "no name";
    if (found.class_name != -1)
        pupil.class_name = word_as_utf8(trimmed(fields[static_cast<std::size_t>(found.class_name)]));
    pupil.line = line;
    return {};
}

std::optional<std::string> contents_of(const std::string& path, std::string& why_not)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        why_not = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char block[1 << 14];
    for (std::size_t got = std::fread(block, 1, sizeof block, file); got != 0;
         got = std::fread(block, 1, sizeof block, file))
        text.append(block, got);
    // fread gives 0 both at the end of the file and on a failure. Only the stream can tell them
    // apart, so it is asked before it is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        why_not = "can't be read";
        return std::nullopt;
    }
    return text;
}

} // namespace

// Pupils are appended to `list`, so it should come in empty. After an error it keeps what was read
// up to then.
std::string read_roster(const std::string& path, roster& list)
{
    list.path = path;
    std::string why_not;
    const std::optional<std::string> text = contents_of(path, why_not);
    if (!text)
        return why_not;
    const std::vector<std::string> lines = lines_of(*text);
    if (lines.empty())
        return "line 1: no header; the header is number,name and an optional class";
    columns found;
    const auto header = csv_fields(lines.front());
    if (!header)
        return "line 1: a quote is not closed";
    if (std::string error = read_header(*header, found); !error.empty())
        return error;
    list.has_class = found.class_name != -1;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (trimmed(lines[i]).empty())
            continue;
        // A line is parsed alone, so a quoted field can't run on to the next line.
        const auto fields = csv_fields(lines[i]);
        if (!fields)
            return "line " + std::to_string(i + 1) + ": a quote is not closed";
        roster_pupil pupil;
        if (std::string error = read_pupil(*fields, found, i + 1, pupil); !error.empty())
            return error;
        list.pupils.push_back(std::move(pupil));
    }
    std::ranges::stable_sort(list.pupils, {}, &roster_pupil::number);
    for (std::size_t i = 1; i < list.pupils.size(); ++i)
        if (list.pupils[i].number == list.pupils[i - 1].number)
            return "line " + std::to_string(list.pupils[i].line) + ": the number " + std::to_string(list.pupils[i].number)
                   + " is on line " + std::to_string(list.pupils[i - 1].line) + " already";
    return {};
}

const roster_pupil* pupil_of(const roster& list, std::int32_t number)
{
    // A binary search, right only while the pupils stay sorted by number. The pointer is into
    // list.pupils and lasts no longer than that vector is left unchanged.
    const auto found = std::ranges::lower_bound(list.pupils, number, {}, &roster_pupil::number);
    return found != list.pupils.end() && found->number == number ? &*found : nullptr;
}

bool same_name(const std::string& listed, const std::string& typed)
{
    // Drops spaces and lowers case byte by byte, so "Li Ming" equals "liming". The cast is needed
    // because tolower is undefined for a negative char.
    auto folded = [](const std::string& name) {
        std::string kept;
        for (char c : name)
            if (c != ' ')
                kept += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return kept;
    };
    return folded(listed) == folded(typed);
}
