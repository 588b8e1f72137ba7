/*
 * Reads a history file in large blocks, cuts them into lines, and hands each line that parses as a
 * row to the caller's function, in file order. A line goes through line_fields, which splits it,
 * and then parse_row, which checks its values; a line that fails either is counted and the reading
 * goes on. The start of a line cut off by a block's end is moved to the front and completed by the
 * next read, so memory doesn't grow with the file.
 */
#include "records/history_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "records/file_io.h"
#include "records/history_file.h"
#include "records/record_open.h"

namespace {

constexpr std::size_t block_size = 1 << 20;
constexpr std::size_t field_count = 15;

// The fields of one line, split as RFC 4180 has them. A quoted field with
// doubled quotes is given back through a scratch string of its own.
class line_fields {
public:
    // True only for exactly field_count fields: too few fail at the missing comma, and too many
    // leave `at` short of the line's end. The fields are views into the line or into scratch_, so
    // they hold only while the line does and until the next split.
    bool split(std::string_view line)
    {
        std::size_t at = 0;
        for (std::size_t field = 0; field < field_count; ++field) {
            if (field != 0) {
                if (at >= line.size() || line[at] != ',')
                    return false;
                ++at;
            }
            if (at < line.size() && line[at] == '"') {
                if (!quoted(line, at, field))
                    return false;
            } else {
                const std::size_t comma = line.find(',', at);
                const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
                fields_[field] = line.substr(at, end - at);
                at = end;
            }
        }
        return at == line.size();
    }

    std::string_view operator[](std::size_t field) const { return fields_[field]; }

private:
    // Takes `at` on the opening quote and leaves it just past the closing one, where split expects
    // a comma or the line's end. A quote that is never closed fails the line.
    bool quoted(std::string_view line, std::size_t& at, std::size_t field)
    {
        const std::size_t start = ++at;
        bool doubled = false;
        for (;; ++at) {
            if (at >= line.size())
                return false;
            if (line[at] != '"')
                continue;
            if (at + 1 < line.size() && line[at + 1] == '"') {
                doubled = true;
                ++at;
                continue;
            }
            break;
        }
        std::string_view inside = line.substr(start, at - start);
        ++at;
        if (!doubled) {
            fields_[field] = inside;
            return true;
        }
        // Inside the quotes, a ""b"" becomes a "b": each quote is copied once and its double
        // skipped. The loop above let only doubled quotes through, so a quote here has its partner
        // after it.
        std::string& scratch = scratch_[field];
        scratch.clear();
        for (std::size_t i = 0; i < inside.size(); ++i) {
            scratch += inside[i];
            if (inside[i] == '"')
                ++i;
        }
        fields_[field] = scratch;
        return true;
    }

    std::string_view fields_[field_count];
    std::string scratch_[field_count];
};

// A whole number of at most ten digits, with an optional minus sign.
bool to_number(std::string_view text, std::int64_t& value)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // Ten digits come to 9,999,999,999 at most, so the sum below can't overflow 64 bits.
    if (text.empty() || text.size() > 10)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    return true;
}

// The range is checked on the 64-bit value, before the cast can cut it; `value` is left alone on
// failure.
bool to_int(std::string_view text, int& value, std::int64_t lowest, std::int64_t highest)
{
    std::int64_t read = 0;
    if (!to_number(text, read) || read < lowest || read > highest)
        return false;
    value = static_cast<int>(read);
    return true;
}

// Seconds as the history writes them, 2.4, in tenths.
bool to_tenths(std::string_view text, std::int64_t& tenths)
{
    // Exactly one digit must follow the point: "2.4" gives 2 * 10 + 4 = 24, while "2" and "2.45"
    // are refused.
    const std::size_t point = text.find('.');
    std::int64_t whole = 0;
    std::int64_t part = 0;
    if (point == std::string_view::npos || point + 2 != text.size() || !to_number(text.substr(0, point), whole)
        || !to_number(text.substr(point + 1), part) || whole < 0 || part < 0)
        return false;
    tenths = whole * 10 + part;
    return true;
}

// Fields 10 to 12 are not looked at. A refused line can leave `row` half filled, so it may be used
// only after true.
bool parse_row(const line_fields& fields, history_row& row)
{
    int number = 0;
    if (!to_int(fields[1], number, INT32_MIN, INT32_MAX))
        return false;
    row.number = number;
    row.finished = fields[0];
    row.first_word = fields[2];
    row.second_word = fields[3];
    if (fields[4] != "test" && fields[4] != "practice")
        return false;
    row.practice = fields[4] == "practice";
    if (fields[7] != "+" && fields[7] != "-")
        return false;
    row.operation = fields[7][0];
    return to_int(fields[5], row.question, 1, 1000) && to_int(fields[6], row.first, -99, 99)
           && to_int(fields[8], row.second, -99, 99) && to_int(fields[9], row.answer, -999, 999)
           && to_int(fields[13], row.points, 0, 10) && to_tenths(fields[14], row.tenths);
}

} // namespace

history_reading read_history(const std::string& path, const std::function<void(const history_row&)>& each)
{
    history_reading reading;
    const int fd = open_regular_file(path, O_RDONLY, &reading.failure);
    if (fd < 0) {
        reading.missing = errno == ENOENT;
        return reading;
    }
    const auto block = std::make_unique_for_overwrite<char[]>(block_size);
    // Lines are compared without their line end, so the header's last two bytes are dropped too.
    const std::string_view header = history_header.substr(0, history_header.size() - 2);
    line_fields fields;
    history_row row;
    std::size_t held = 0; // the start of a line, from the block before
    bool first_line = true;
    for (;;) {
        // Reads in behind the held bytes, so that a line split between two blocks lies in one
        // piece.
        const ssize_t got = read_fully(fd, reinterpret_cast<unsigned char*>(block.get()) + held, block_size - held);
        if (got < 0) {
            reading.failure = std::strerror(errno);
            ::close(fd);
            return reading;
        }
        const std::size_t size = held + static_cast<std::size_t>(got);
        std::size_t at = 0;
        for (;;) {
            const void* found = std::memchr(block.get() + at, '\n', size - at);
            if (!found)
                break;
            const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - block.get());
            std::string_view line(block.get() + at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            // The header is skipped only as the very first line; a file without one has its first
            // line read as a row.
            if (first_line && line == header) {
                first_line = false;
                continue;
            }
            first_line = false;
            if (fields.split(line) && parse_row(fields, row))
                each(row);
            else
                ++reading.left_out;
        }
        if (got == 0) {
            // Bytes still held at the file's end are a line without its '\n'; they are reported,
            // not parsed, as the line may be incomplete.
            reading.torn_tail = size != 0;
            break;
        }
        // A line longer than the whole block is no row.
        if (at == 0 && size == block_size) {
            ++reading.left_out;
            // Dropping the full block also keeps the next read from asking for 0 bytes, whose
            // result of 0 would pass for the file's end.
            at = size;
        }
        held = size - at;
        // The held bytes can overlap their new place, which memmove allows and memcpy doesn't.
        std::memmove(block.get(), block.get() + at, held);
    }
    ::close(fd);
    // Lines left out and a torn tail don't make the reading fail; note_left_out tells the user of
    // them.
    reading.ok = true;
    return reading;
}

void note_left_out(const std::string& path, const history_reading& reading)
{
    if (reading.torn_tail)
        std::fprintf(stderr, "sumdrill: %s: the last line has no line end and was left out\n", path.c_str());
    // One line reads "1 line that is no history row left out", three read "3 lines that are no
    // history row left out".
    if (reading.left_out != 0)
        std::fprintf(stderr, "sumdrill: %s: %llu line%s that %s no history row left out\n", path.c_str(),
                     static_cast<unsigned long long>(reading.left_out), reading.left_out == 1 ? "" : "s",
                     reading.left_out == 1 ? "is" : "are");
}
