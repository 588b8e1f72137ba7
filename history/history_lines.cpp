#include "history/history_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "files/byte_scan.h"

namespace {

// The first comma or line end from `at` on; the line's end, a '\n', is
// within the block. Eight bytes at a time while they lie in the block.
const char* field_end(const char* at, const char* block_end)
{
    if constexpr (eight_at_a_time) {
        for (; block_end - at >= 8; at += 8) {
            const std::uint64_t chunk = eight_bytes(at);
            if (const std::uint64_t flags = bytes_equal(chunk, ',') | bytes_equal(chunk, '\n'); flags != 0)
                return at + first_flagged(flags);
        }
    }
    while (*at != ',' && *at != '\n')
        ++at;
    return at;
}

// At most ten digits, after an optional minus sign, and nothing else.
bool whole(std::string_view text, std::int64_t& value)
{
    const bool negative = !text.empty() && text.front() == '-';
    text.remove_prefix(negative ? 1 : 0);
    if (text.empty() || text.size() > 10)
        return false;
    std::int64_t digits = 0;
    for (const char c : text) {
        if (static_cast<unsigned char>(c - '0') >= 10)
            return false;
        digits = digits * 10 + (c - '0');
    }
    value = negative ? -digits : digits;
    return true;
}

// Seconds as the history writes them, 2.4, in tenths; a spreadsheet's 2 or
// 2.40 too. Further digits are cut off.
bool tenths(std::string_view text, std::int64_t& value)
{
    const std::size_t point = text.find('.');
    std::int64_t seconds = 0;
    if (text.starts_with('-') || !whole(text.substr(0, point), seconds))
        return false;
    int tenth = 0;
    if (point != std::string_view::npos) {
        const std::string_view decimals = text.substr(point + 1);
        if (decimals.empty() || !std::ranges::all_of(decimals, [](char c) { return static_cast<unsigned char>(c - '0') < 10; }))
            return false;
        tenth = decimals.front() - '0';
    }
    value = seconds * 10 + tenth;
    return true;
}

// A test's id as the program writes it: 16 to 64 hex digits.
bool test_id(std::string_view text)
{
    const auto hex = [](char c) {
        return static_cast<unsigned char>(c - '0') < 10 || static_cast<unsigned char>((c | 0x20) - 'a') < 6;
    };
    return text.size() >= 16 && text.size() <= 64 && std::ranges::all_of(text, hex);
}

bool within(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return value >= low && value <= high;
}

// One line's fields, read in a single scan from its start to its '\n' as
// RFC 4180 has them, any of them in quotes, but for line breaks in quotes,
// which no field the program writes holds. A quoted field with doubled
// quotes is given back through a scratch string of its own.
class line_reader {
public:
    line_reader(const char* at, const char* line_end, const char* block_end, std::deque<std::string>& kept)
        : at_(at), line_end_(line_end), block_end_(block_end), kept_(kept)
    {
    }

    // The row of the line, into `row`; false when the line is no row.
    // The fields are read into `f`, kept by the caller for every line. An
    // id that the row before had is known to be one.
    bool row(history_row& row, std::span<std::string_view, 16> f, std::string_view known_id);

private:
    // The next field, and the comma after it; false at the line's end.
    bool field(std::string_view& value)
    {
        if (at_ == line_end_ || (*at_ == '"' ? !quoted(value) : !plain(value)))
            return false;
        if (*at_ == ',') {
            ++at_;
            return true;
        }
        return last_field();
    }

    // The line's end after the last field, with or without its CR.
    bool last_field()
    {
        ended_ = at_ == line_end_ || (*at_ == '\r' && at_ + 1 == line_end_);
        return ended_;
    }

    bool plain(std::string_view& value)
    {
        const char* start = at_;
        at_ = field_end(at_, block_end_);
        const char* end = at_;
        if (at_ == line_end_ && end != start && end[-1] == '\r')
            --end;
        value = std::string_view(start, static_cast<std::size_t>(end - start));
        return true;
    }

    bool quoted(std::string_view& value);

    const char* at_;
    const char* line_end_;
    const char* block_end_;
    std::deque<std::string>& kept_;
    bool ended_ = false;
};

bool line_reader::quoted(std::string_view& value)
{
    const char* start = ++at_;
    bool doubled = false;
    for (;; ++at_) {
        if (at_ == line_end_)
            return false;
        if (*at_ != '"')
            continue;
        if (at_[1] != '"')
            break;
        doubled = true;
        ++at_;
    }
    const std::string_view inside(start, static_cast<std::size_t>(at_ - start));
    ++at_;
    if (!doubled) {
        value = inside;
        return true;
    }
    std::string& kept = kept_.emplace_back();
    for (std::size_t i = 0; i < inside.size(); ++i) {
        kept += inside[i];
        if (inside[i] == '"')
            ++i;
    }
    value = kept;
    return true;
}

bool line_reader::row(history_row& row, std::span<std::string_view, 16> f, std::string_view known_id)
{
    std::size_t count = 0;
    while (count < 16 && !ended_ && field(f[count]))
        ++count;
    std::int64_t n[6] = {}; // number, question, first, second, answer, points
    const bool id = count == 16 && ((!known_id.empty() && f[15] == known_id) || test_id(f[15]));
    const bool read = ended_ && (count == 15 || id) && whole(f[1], n[0])
                      && whole(f[5], n[1]) && whole(f[6], n[2]) && whole(f[8], n[3]) && whole(f[9], n[4])
                      && whole(f[13], n[5]) && tenths(f[14], row.tenths);
    const bool test = f[4] == "test";
    if (!read || !within(n[0], INT32_MIN, INT32_MAX) || (!test && f[4] != "practice") || (f[7] != "+" && f[7] != "-")
        || !within(n[1], 1, 1000) || !within(n[2], -99, 99) || !within(n[3], -99, 99) || !within(n[5], 0, 10))
        return false;
    row.finished = f[0];
    row.number = static_cast<std::int32_t>(n[0]);
    row.first_word = f[2];
    row.second_word = f[3];
    row.practice = !test;
    row.question = static_cast<int>(n[1]);
    row.first = static_cast<int>(n[2]);
    row.operation = f[7].front();
    row.second = static_cast<int>(n[3]);
    row.answer = static_cast<int>(n[4]);
    row.points = static_cast<int>(n[5]);
    row.test = count == 16 ? f[15] : std::string_view();
    return true;
}

// The first comma from `at` on, or `line_end`.
const char* comma_after(const char* at, const char* line_end)
{
    const void* found = std::memchr(at, ',', static_cast<std::size_t>(line_end - at));
    return found ? static_cast<const char*>(found) : line_end;
}

// Whether the line is plainly another pupil's than `only`: its number, the
// second field, is written as a whole number other than `only`, with no
// quotes in the way. What can't be told so cheaply is read in full.
bool another_pupils(const char* at, const char* line_end, std::int32_t only)
{
    if (*at == '"')
        return false;
    const char* start = comma_after(at, line_end);
    if (start == line_end)
        return false;
    ++start;
    const char* end = comma_after(start, line_end);
    std::int64_t number = 0;
    const auto [stop, error] = std::from_chars(start, end, number);
    return error == std::errc() && stop == end && number != only;
}

// Whether `row` goes to the test of the run that `first` starts, whose last
// row has the question `last_question`.
bool same_test(const history_row& first, int last_question, const history_row& row)
{
    return row.test == first.test && row.number == first.number && row.practice == first.practice
           && row.finished == first.finished && row.first_word == first.first_word
           && row.second_word == first.second_word && (!row.test.empty() || row.question > last_question);
}

} // namespace

std::size_t block_rows::run_size(std::size_t run) const
{
    const std::size_t end = run + 1 < runs_.size() ? runs_[run + 1].start : own_.size();
    return end - runs_[run].start;
}

history_row block_rows::row(std::size_t run, std::size_t i) const
{
    history_row row = runs_[run].first;
    put_own_fields(row, own_[runs_[run].start + i]);
    return row;
}

// The row joins the last run, or starts one.
void block_rows::keep(const history_row& row)
{
    if (runs_.empty() || !same_test(runs_.back().first, own_.back().question, row))
        runs_.push_back({row, own_.size()});
    own_.push_back(own_fields_of(row));
}

void block_rows::read(std::string_view lines, std::optional<std::int32_t> only)
{
    runs_.clear();
    own_.clear();
    kept_.clear();
    left_out_ = 0;
    const char* at = lines.data();
    const char* const end = lines.data() + lines.size();
    // As many rows as lines at most; reserved, so that the rows take no
    // more room than they need.
    std::size_t line_count = 0;
    for (const char* line = at; line != end; ++line_count)
        line = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line))) + 1;
    own_.reserve(line_count);
    std::array<std::string_view, 16> fields;
    history_row parsed;
    while (at != end) {
        const char* line_end = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (only && another_pupils(at, line_end, *only)) {
            at = line_end + 1;
            continue;
        }
        const std::string_view known_id = runs_.empty() ? std::string_view() : runs_.back().first.test;
        line_reader line(at, line_end, end, kept_);
        if (!line.row(parsed, fields, known_id))
            ++left_out_;
        else if (!only || parsed.number == *only)
            keep(parsed);
        at = line_end + 1;
    }
}
