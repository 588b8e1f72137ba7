#include "history/history_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/visible.h"
#include "files/append_io.h"
#include "files/checked_open.h"
#include "files/file_io.h"
#include "files/side_by_side.h"
#include "history/history_file.h"
#include "history/history_lines.h"
#include "history/history_tests.h"

namespace {

// The fuzz build reads in small blocks, so that small inputs cross them.
#ifdef SUMDRILL_HISTORY_BLOCK
constexpr std::size_t block_size = SUMDRILL_HISTORY_BLOCK;
#else
constexpr std::size_t block_size = 1 << 19;
#endif

// The last line end in the bytes, or nullptr.
const char* last_line_end(const char* start, const char* end)
{
    while (end != start)
        if (*--end == '\n')
            return end;
    return nullptr;
}

// How far the file holds whole appends: an append holds the file's lock
// from its write to its close, so once a shared lock is had, every append
// that began before it has ended, and one that begins after lands past
// this size.
std::uint64_t settled_size(int fd)
{
    const bool locked = lock_for_reading(fd);
    const std::uint64_t size = file_size(fd);
    if (locked)
        unlock(fd);
    return size;
}

// The file's blocks, each given as its whole lines: the start of a line is
// carried to the next block, and a line longer than a block is left out
// and counted.
class block_source {
public:
    explicit block_source(int fd) : fd_(fd), left_(settled_size(fd)), size_(left_) {}

    // The whole lines of the next block, read into `block`; false once
    // the file has ended, or when it can't be read.
    bool next(char* block, std::string_view& lines);
    bool ended() const { return ended_; }
    const failure& failed() const { return failed_; }
    bool torn() const { return !carried_.empty() && !skipping_; }
    std::uint64_t long_lines() const { return long_lines_; }
    std::uint64_t size() const { return size_; } // settled

private:
    const char* past_header(const char* start, const char* end);

    int fd_;
    std::uint64_t left_;   // of the settled size
    std::uint64_t size_;
    std::string carried_;  // the start of a line, from the block before
    bool first_line_ = true;
    bool skipping_ = false; // the rest of a line longer than a block
    bool ended_ = false;
    failure failed_;
    std::uint64_t long_lines_ = 0;
};

const char* block_source::past_header(const char* start, const char* end)
{
    const auto* found = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
    if (!first_line_ || !found)
        return start;
    first_line_ = false;
    const std::string_view line(start, static_cast<std::size_t>(found - start));
    return is_history_header(line) ? found + 1 : start;
}

bool block_source::next(char* block, std::string_view& lines)
{
    std::ranges::copy(carried_, block);
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(block_size - carried_.size(), left_));
    const ssize_t got = read_fully(fd_, reinterpret_cast<unsigned char*>(block) + carried_.size(), room);
    if (got < 0) {
        failed_ = failure(std::strerror(errno));
        ended_ = true;
        return false;
    }
    left_ -= static_cast<std::uint64_t>(got);
    ended_ = static_cast<std::size_t>(got) < room || left_ == 0;
    const char* start = block;
    const char* const end = block + carried_.size() + static_cast<std::size_t>(got);
    carried_.clear();
    if (skipping_) {
        const void* found = std::memchr(start, '\n', static_cast<std::size_t>(end - start));
        skipping_ = found == nullptr;
        start = found ? static_cast<const char*>(found) + 1 : end;
    }
    start = past_header(start, end);
    const char* last = last_line_end(start, end);
    if (!last && start == block && end == block + block_size) {
        ++long_lines_;
        skipping_ = true;
        first_line_ = false;
        lines = {};
        return true;
    }
    const char* whole_end = last ? last + 1 : start;
    carried_.assign(whole_end, end);
    lines = std::string_view(start, static_cast<std::size_t>(whole_end - start));
    return true;
}

// A round's blocks and their whole lines.
struct round_of_blocks {
    explicit round_of_blocks(std::size_t count) : lines(count)
    {
        for (std::size_t i = 0; i < count; ++i)
            blocks.push_back(std::make_unique_for_overwrite<char[]>(block_size));
    }

    // Reads the round's blocks from the source, as many as it has.
    void fill(block_source& source)
    {
        filled = 0;
        while (filled < blocks.size() && !source.ended() && source.next(blocks[filled].get(), lines[filled]))
            ++filled;
    }

    std::vector<std::unique_ptr<char[]>> blocks;
    std::vector<std::string_view> lines;
    std::size_t filled = 0;
};

} // namespace

// The file is read in rounds of blocks, and each round goes through three
// steps, each on threads of its own beside the other rounds' steps: its
// blocks are read from the file; their lines are read into rows side by
// side, a core a block; and its rows are made into tests in the file's
// order and handed on, on the caller's thread. So there are three rounds
// of blocks at a time, and two of rows, which take less than the blocks'
// bytes again; a round of few blocks keeps the reading small. Of the cores
// for the work, the rows' step takes all but the caller's.
history_reading read_history(const std::string& path, const std::function<void(const history_test&)>& each,
                             std::int64_t today, std::optional<std::int32_t> only)
{
    history_reading reading;
    const int fd = open_checked_file(path, O_RDONLY, &reading.failed);
    if (fd < 0) {
        reading.missing = errno == ENOENT;
        return reading;
    }
    block_source source(fd);
    // A small file's round is the blocks it needs, and no more threads.
    const std::size_t count = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(source.size() / block_size + 1, 1, std::max<std::size_t>(cores_for_work() - 1, 1)));
    round_of_blocks rounds[3] = {round_of_blocks(count), round_of_blocks(count), round_of_blocks(count)};
    std::vector<block_rows> rows[2] = {std::vector<block_rows>(count), std::vector<block_rows>(count)};
    test_grouper tests(today, each, reading);
    const auto hand_on = [&](const round_of_blocks& round, const std::vector<block_rows>& of_round) {
        for (std::size_t i = 0; i < round.filled; ++i) {
            for (std::size_t run = 0; run < of_round[i].run_count(); ++run)
                tests.add(of_round[i], run);
            reading.left_out += of_round[i].left_out();
        }
    };
    rounds[0].fill(source);
    const auto step = [&](std::size_t worker, std::size_t now) {
        const round_of_blocks& read = rounds[now % 3];
        if (worker == 0)
            hand_on(rounds[(now + 2) % 3], rows[(now + 1) % 2]);
        else if (worker == 1)
            rounds[(now + 1) % 3].fill(source);
        else if (worker - 2 < read.filled)
            rows[now % 2][worker - 2].read(read.lines[worker - 2], only);
    };
    in_rounds(count + 2, step, [&](std::size_t now) { return rounds[now % 3].filled == 0; });
    ::close(fd);
    reading.left_out += source.long_lines();
    if (source.failed()) {
        reading.failed = source.failed();
        return reading;
    }
    tests.finish();
    reading.torn_tail = source.torn();
    return reading;
}

bool is_history_header(std::string_view line)
{
    constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";
    if (line.starts_with(byte_order_mark))
        line.remove_prefix(byte_order_mark.size());
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    std::string bare;
    std::ranges::copy_if(line, std::back_inserter(bare), [](char c) { return c != '"'; });
    bare += "\r\n";
    return bare == history_header || bare == history_header_without_ids;
}

std::string history_refusal(const std::string& path, const std::vector<std::string>& record_files)
{
    for (const std::string& records : record_files) {
        std::error_code missing;
        const bool same = std::filesystem::equivalent(path, records, missing)
                          || std::filesystem::weakly_canonical(path, missing)
                                 == std::filesystem::weakly_canonical(records, missing);
        if (same)
            return "is the record file " + visible(records) + ", not a history";
    }
    const int fd = open_checked_file(path, O_RDONLY);
    if (fd < 0)
        return {};
    // Enough for the header in quotes, after a byte order mark.
    constexpr std::size_t header_room = 512;
    unsigned char start[header_room];
    const ssize_t got = read_fully(fd, start, header_room);
    ::close(fd);
    if (got <= 0)
        return {};
    const std::string_view first(reinterpret_cast<const char*>(start), static_cast<std::size_t>(got));
    const std::size_t end = first.find('\n');
    if (end == std::string_view::npos || !is_history_header(first.substr(0, end)))
        return "not a history: its first line is no history header";
    return {};
}

std::int64_t today_local_day()
{
    const std::optional<history_time> now = parse_timestamp(local_timestamp(std::time(nullptr)));
    return now ? now->local_day : 0;
}

namespace {

// "3 lines that are no history row left out", with its count.
void note(const std::string& shown, std::uint64_t count, const char* one, const char* many)
{
    if (count != 0)
        std::fprintf(stderr, "sumdrill: %s: %llu %s left out\n", shown.c_str(), static_cast<unsigned long long>(count),
                     count == 1 ? one : many);
}

} // namespace

void note_left_out(const std::string& path, const history_reading& reading)
{
    const std::string shown = visible(path);
    if (reading.torn_tail)
        std::fprintf(stderr, "sumdrill: %s: the last line has no line end and was left out\n", shown.c_str());
    note(shown, reading.left_out, "line that is no history row", "lines that are no history row");
    note(shown, reading.broken_tests, "test with rows missing or doubled", "tests with rows missing or doubled");
    note(shown, reading.untimed_rows, "row whose time can't be read", "rows whose time can't be read");
    note(shown, reading.future_rows, "row dated after today", "rows dated after today");
}
