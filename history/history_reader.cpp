#include "history/history_reader.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "files/byte_scan.h"
#include "files/file_io.h"
#include "history/history_file.h"
#include "files/checked_open.h"
#include "files/side_by_side.h"
#include "console/visible.h"

namespace {

// The fuzz build reads in small blocks, so that small inputs cross them.
#ifdef SUMDRILL_HISTORY_BLOCK
constexpr std::size_t block_size = SUMDRILL_HISTORY_BLOCK;
#else
constexpr std::size_t block_size = 1 << 19;
#endif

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

// One line's fields, read in a single scan from its start to its '\n' as
// RFC 4180 has them, but for line breaks in quotes, which no word the
// program reads holds. Each reader of a field leaves `at_` on the byte
// after it and returns false when the field is not what a row holds
// there. A quoted word with doubled quotes is given back through a scratch
// string of its own.
class line_reader {
public:
    // Words with doubled quotes are kept, unquoted, in `kept`.
    line_reader(const char* at, const char* line_end, const char* block_end, std::deque<std::string>& kept)
        : at_(at), line_end_(line_end), block_end_(block_end), kept_(kept)
    {
    }

    bool row(history_row& row)
    {
        std::int64_t number = 0;
        std::int64_t question = 0;
        std::int64_t first = 0;
        std::int64_t second = 0;
        std::int64_t answer = 0;
        std::int64_t points = 0;
        std::string_view kind;
        std::string_view operation;
        std::string_view ignored;
        const bool read = text(row.finished) && comma() && whole(number) && comma() && word(row.first_word)
                          && comma() && word(row.second_word) && comma() && text(kind) && comma()
                          && whole(question) && comma() && whole(first) && comma() && text(operation) && comma()
                          && whole(second) && comma() && whole(answer) && comma() && word(ignored) && comma()
                          && word(ignored) && comma() && word(ignored) && comma() && whole(points) && comma()
                          && tenths(row.tenths) && line_ends();
        const bool test = kind == "test";
        if (!read || number < INT32_MIN || number > INT32_MAX || (!test && kind != "practice")
            || (operation != "+" && operation != "-") || question < 1 || question > 1000 || first < -99
            || first > 99 || second < -99 || second > 99 || points < 0 || points > 10)
            return false;
        row.number = static_cast<std::int32_t>(number);
        row.practice = !test;
        row.question = static_cast<int>(question);
        row.first = static_cast<int>(first);
        row.operation = operation.front();
        row.second = static_cast<int>(second);
        row.answer = static_cast<int>(answer);
        row.points = static_cast<int>(points);
        return true;
    }

private:
    bool comma()
    {
        return *at_++ == ',';
    }

    bool line_ends()
    {
        if (*at_ == '\r')
            ++at_;
        return at_ == line_end_;
    }

    bool text(std::string_view& field)
    {
        const char* start = at_;
        at_ = field_end(at_, block_end_);
        field = std::string_view(start, static_cast<std::size_t>(at_ - start));
        return true;
    }

    // At most ten digits, after an optional minus sign. The place and the
    // value are kept in locals while the digits are read: a store through
    // a char could change any other, so the compiler would write both back
    // at each digit.
    bool whole(std::int64_t& value)
    {
        const char* at = at_;
        const bool negative = *at == '-';
        at += negative ? 1 : 0;
        const char* start = at;
        std::uint64_t digits = 0; // unsigned, so that a long run wraps, and is refused
        for (; static_cast<unsigned char>(*at - '0') < 10; ++at)
            digits = digits * 10 + static_cast<unsigned char>(*at - '0');
        at_ = at;
        const auto read = static_cast<std::int64_t>(digits);
        value = negative ? -read : read;
        return at != start && at - start <= 10;
    }

    // Seconds as the history writes them, 2.4, in tenths.
    bool tenths(std::int64_t& value)
    {
        std::int64_t whole_seconds = 0;
        if (*at_ == '-' || !whole(whole_seconds) || *at_ != '.')
            return false;
        ++at_;
        const int tenth = *at_ - '0';
        if (tenth < 0 || tenth > 9)
            return false;
        ++at_;
        value = whole_seconds * 10 + tenth;
        return true;
    }

    bool word(std::string_view& field)
    {
        if (*at_ != '"')
            return text(field);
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
            field = inside;
            return true;
        }
        std::string& kept = kept_.emplace_back();
        for (std::size_t i = 0; i < inside.size(); ++i) {
            kept += inside[i];
            if (inside[i] == '"')
                ++i;
        }
        field = kept;
        return true;
    }

    const char* at_;
    const char* line_end_;
    const char* block_end_;
    std::deque<std::string>& kept_;
};

// The rows of a block's whole lines, read on a thread of their own; their
// views point into the block and into the words kept here.
class block_rows {
public:
    void read(std::string_view lines)
    {
        rows_.clear();
        kept_.clear();
        left_out_ = 0;
        const char* at = lines.data();
        const char* const end = lines.data() + lines.size();
        while (at != end) {
            const char* line_end = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            line_reader line(at, line_end, end, kept_);
            if (!line.row(rows_.emplace_back())) {
                rows_.pop_back();
                ++left_out_;
            }
            at = line_end + 1;
        }
    }

    const std::vector<history_row>& rows() const { return rows_; }
    std::uint64_t left_out() const { return left_out_; }

private:
    std::vector<history_row> rows_;
    std::deque<std::string> kept_;
    std::uint64_t left_out_ = 0;
};

// The last line end in the bytes, or nullptr.
const char* last_line_end(const char* start, const char* end)
{
    while (end != start)
        if (*--end == '\n')
            return end;
    return nullptr;
}

} // namespace

// The file is read a block at a time, in rounds of as many blocks as there
// are cores for the work; the lines of each round's blocks are read side
// by side, and their rows handed on in the file's order.
history_reading read_history(const std::string& path, const std::function<void(const history_row&)>& each)
{
    history_reading reading;
    const int fd = open_checked_file(path, O_RDONLY, &reading.failure);
    if (fd < 0) {
        reading.missing = errno == ENOENT;
        return reading;
    }
    const std::size_t round = cores_for_work();
    std::vector<std::unique_ptr<char[]>> blocks;
    for (std::size_t i = 0; i < round; ++i)
        blocks.push_back(std::make_unique_for_overwrite<char[]>(block_size));
    std::vector<block_rows> rows(round);
    std::vector<std::string_view> lines(round);
    const std::string_view header = history_header.substr(0, history_header.size() - 2);
    std::string carried;   // the start of a line, from the block before
    bool first_line = true;
    bool skipping = false; // the rest of a line longer than a block
    for (bool ended = false; !ended;) {
        std::size_t filled = 0;
        while (filled < round && !ended) {
            char* const block = blocks[filled].get();
            std::copy(carried.begin(), carried.end(), block);
            const std::size_t room = block_size - carried.size();
            const ssize_t got = read_fully(fd, reinterpret_cast<unsigned char*>(block) + carried.size(), room);
            if (got < 0) {
                reading.failure = std::strerror(errno);
                ::close(fd);
                return reading;
            }
            ended = static_cast<std::size_t>(got) < room;
            const char* start = block;
            const char* const end = block + carried.size() + static_cast<std::size_t>(got);
            carried.clear();
            if (skipping) {
                const void* found = std::memchr(start, '\n', static_cast<std::size_t>(end - start));
                skipping = found == nullptr;
                start = found ? static_cast<const char*>(found) + 1 : end;
            }
            if (first_line) {
                if (const void* found = std::memchr(start, '\n', static_cast<std::size_t>(end - start))) {
                    first_line = false;
                    std::string_view line(start, static_cast<std::size_t>(static_cast<const char*>(found) - start));
                    if (line.ends_with('\r'))
                        line.remove_suffix(1);
                    if (line == header)
                        start = static_cast<const char*>(found) + 1;
                }
            }
            const char* last = last_line_end(start, end);
            if (!last && start == block && end == block + block_size) {
                ++reading.left_out;
                skipping = true;
                first_line = false;
                continue;
            }
            const char* whole_end = last ? last + 1 : start;
            carried.assign(whole_end, end);
            lines[filled++] = std::string_view(start, static_cast<std::size_t>(whole_end - start));
        }
        side_by_side(filled, [&](std::size_t i) { rows[i].read(lines[i]); });
        for (std::size_t i = 0; i < filled; ++i) {
            for (const history_row& row : rows[i].rows())
                each(row);
            reading.left_out += rows[i].left_out();
        }
    }
    reading.torn_tail = !carried.empty() && !skipping;
    ::close(fd);
    reading.ok = true;
    return reading;
}

void note_left_out(const std::string& path, const history_reading& reading)
{
    const std::string shown = visible(path);
    if (reading.torn_tail)
        std::fprintf(stderr, "sumdrill: %s: the last line has no line end and was left out\n", shown.c_str());
    if (reading.left_out != 0)
        std::fprintf(stderr, "sumdrill: %s: %llu line%s that %s no history row left out\n", shown.c_str(),
                     static_cast<unsigned long long>(reading.left_out), reading.left_out == 1 ? "" : "s",
                     reading.left_out == 1 ? "is" : "are");
}
