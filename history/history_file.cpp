/*
 * Turns the questions of one finished test or practice into CSV rows and adds them to the end of
 * the history file. keep_in_history runs the whole path: it draws an id, has history_rows build
 * the text in memory and passes that to append_history, which opens, locks, writes and closes.
 * Words go through word_as_utf8 and then append_csv_word, while numbers are written bare.
 */
#include "history/history_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "files/append_io.h"
#include "files/csv_word.h"
#include "files/file_io.h"
#include "files/os_random.h"
#include "history/history_time.h"
#include "files/checked_open.h"
#include "console/words.h"
#include "console/visible.h"

namespace {

// Asks whether a number is there, not whether it is nonzero, so a typed 0 is written as 0.
void append_try(std::string& row, const answer_try& given)
{
    if (given.number)
        row += std::to_string(*given.number);
    else
        append_csv_word(row, word_as_utf8(given.word));
}

// `start` holds the columns that all rows of the entry share and ends in a comma, so the question
// number follows directly.
void append_row(std::string& rows, const std::string& start, const question_result& result, int question,
                std::string_view id)
{
    rows += start;
    rows += std::to_string(question) + ',' + std::to_string(result.first) + ',' + result.operation + ','
            + std::to_string(result.second) + ',' + std::to_string(result.answer);
    // Unused tries still get their comma, which keeps the later columns in place: with three tries
    // and only 12 given, this adds ",12,,".
    for (std::size_t i = 0; i < question_tries; ++i) {
        rows += ',';
        if (i < result.tries.size())
            append_try(rows, result.tries[i]);
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", result.seconds);
    rows += ',' + std::to_string(result.points) + ',' + seconds + ',';
    rows += id;
    rows += "\r\n";
}

// True when the file's last byte is a line end, or it can't be read.
bool ends_in_line_end(const std::string& path)
{
    const int fd = open_checked_file(path, O_RDONLY);
    if (fd < 0)
        return true;
    // Starts as a line end, so that a failed seek, as on an empty file, answers true and no line
    // end is added.
    unsigned char last = '\n';
    if (lseek(fd, -1, SEEK_END) >= 0)
        (void)read_fully(fd, &last, 1);
    ::close(fd);
    return last == '\n';
}

// Without the system's randomness, what differs between two runs: the
// clocks to the nanosecond and where this run's stack lies.
void fill_without_randomness(unsigned char* bytes, std::size_t size)
{
    const int here = 0;
    // The steady clock is shifted by one bit so that two equal counts would not cancel out in the
    // xor.
    std::uint64_t state = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())
                          ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) << 1
                          ^ reinterpret_cast<std::uintptr_t>(&here);
    for (std::size_t i = 0; i < size; ++i) {
        state += 0x9e3779b97f4a7c15; // splitmix64
        std::uint64_t mixed = (state ^ (state >> 30)) * 0xbf58476d1ce4e5b9;
        mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111eb;
        bytes[i] = static_cast<unsigned char>(mixed ^ (mixed >> 31));
    }
}

} // namespace

std::string new_test_id()
{
    constexpr std::size_t random_bytes = 12;
    unsigned char random[random_bytes];
    if (!os_random(random, random_bytes))
        fill_without_randomness(random, random_bytes);
    char id[40];
    // The mask keeps the time to eight digits; with two for each of the 12 random bytes that makes
    // 32.
    std::snprintf(id, sizeof id, "%08llx", static_cast<unsigned long long>(std::time(nullptr)) & 0xffffffffULL);
    std::string text = id;
    constexpr char digits[] = "0123456789abcdef";
    for (const unsigned char byte : random) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

std::string history_rows(const history_entry& entry, std::time_t when, std::string_view id)
{
    std::string start = local_timestamp(when) + ',' + std::to_string(entry.number) + ',';
    append_csv_word(start, word_as_utf8(entry.first_word));
    start += ',';
    append_csv_word(start, word_as_utf8(entry.second_word));
    start += entry.practice ? ",practice," : ",test,";

    std::string rows;
    for (std::size_t i = 0; i < entry.questions.size(); ++i)
        append_row(rows, start, entry.questions[i], static_cast<int>(i) + 1, id);
    return rows;
}

failure append_history(const std::string& path, std::string_view rows)
{
    // Cleared so that a failed open which sets no errno is not explained by an older error.
    errno = 0;
    const int fd = open_for_append(path);
    if (fd < 0)
        return failure(errno != 0 ? std::strerror(errno) : "it can't be opened");
    // A failed lock does not stop the append; it only rules out the cut back below.
    const bool locked = lock_for_append(fd);
    // Measured after the lock is asked for, so that two programs holding it in turn do not both
    // find the file empty and write a header.
    const std::uint64_t before = file_size(fd);
    std::string out;
    if (before == 0)
        out = history_header;
    else if (!ends_in_line_end(path))
        out = "\r\n";
    out += rows;

    std::uint64_t landed_at = 0;
    const ssize_t written =
        write_at_end(fd, reinterpret_cast<const unsigned char*>(out.data()), out.size(), landed_at);
    const bool whole = written == static_cast<ssize_t>(out.size());
    // The reason is taken before take_back and close, which may change errno.
    failure failed;
    if (!whole)
        failed = failure(written < 0 ? std::strerror(errno) : "the disk took only part of the rows");
    // Without the lock another program's rows may already stand after the
    // piece, and a cut back would take those too.
    if (!whole && locked)
        take_back(fd, landed_at, written);
    // A failed close is reported only after a whole write, so it never hides the write's own
    // reason.
    if (::close(fd) != 0 && whole)
        return failure(std::strerror(errno));
    return failed;
}

bool keep_in_history(const std::string& path, const history_entry& entry)
{
    // Every call draws a new id, so keeping the same entry twice adds its rows twice, as two
    // tests.
    const failure failed = append_history(path, history_rows(entry, std::time(nullptr), new_test_id()));
    if (!failed)
        return true;
    std::fprintf(stderr, "sumdrill: %s: the history could not be written: %s\n", visible(path).c_str(),
                 failed.why().c_str());
    return false;
}
