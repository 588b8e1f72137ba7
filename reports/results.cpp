/*
 * Turns a record file into class_results on several cores and ends a report with its messages and
 * exit status. Each worker counts the records of its chunks into a gathered of its own, so
 * counting needs no locks; afterwards the counts are summed and the workers' rows, sorted by
 * number, are merged into one list. The lists hold pointers into kept_rows, so whoever holds a
 * list must keep those blocks too. Later files are folded in with add_results, and figures_of
 * works from the score tally alone.
 */
#include "reports/results.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "records/record_file.h"
#include "files/side_by_side.h"
#include "reports/merged_rows.h"
#include "records/student.h"
#include "console/visible.h"

namespace {

// Where the n-th score (0 for the lowest) stands, counting up the
// scores' tally.
int nth_score(const class_results& results, std::uint64_t n)
{
    // With 2 tests at score 0 and 3 at score 50, n = 3 passes score 0 as n = 1, and 1 < 3 stops at
    // 50.
    for (std::size_t score = 0; score < results.by_score.size(); ++score) {
        if (n < results.by_score[score])
            return lowest_score + static_cast<int>(score);
        n -= results.by_score[score];
    }
    // Reached only when n is not below the number of tests tallied.
    return highest_score;
}

bool holds_cr_lf(const unsigned char* record)
{
    // Stopping one byte early keeps the look at the next byte inside the record.
    for (std::size_t at = 0; at + 1 < record_size; ++at)
        if (record[at] == '\r' && record[at + 1] == '\n')
            return true;
    return false;
}

std::vector<first_word>::iterator find_first_word(std::vector<first_word>& words, std::string_view word)
{
    return std::ranges::find(words, word, &first_word::word);
}

// Counts a test under `word`, its record's first word, once the number
// has had more than one; called before the row counts the test.
void count_first_word(student_results& row, std::string_view word, std::uint64_t at)
{
    if (row.first_words.empty()) {
        // While one word covers every test the list stays empty, which spares most rows an
        // allocation.
        if (row.tests == 0 || row.text1 == word)
            return;
        // The earlier word takes all the tests so far: after three tests under one word, a second
        // word makes the counts 3 and 1. That holds only while row.tests and row.text1 still
        // describe the previous records.
        row.first_words.push_back(first_word{row.text1, row.tests, row.first_at});
    }
    auto found = find_first_word(row.first_words, word);
    if (found == row.first_words.end())
        found = row.first_words.insert(found, first_word{std::string(word), 0, at});
    ++found->tests;
}

// What one worker gathers from its chunks, on cache lines of its own: a
// row for each student number it met, and where each row is.
struct alignas(64) gathered {
    class_results figures; // its counts
    kept_rows rows;
    std::unordered_map<std::int32_t, student_results*> row_of;
};

student_results& row_for(gathered& into, std::int32_t number)
{
    // One lookup both finds and adds; the null pointer is filled at once when the number is new.
    const auto [found, added] = into.row_of.try_emplace(number, nullptr);
    if (added) {
        found->second = &into.rows.add();
        found->second->number = number;
    }
    return *found->second;
}

void add_record(gathered& into, const unsigned char* record, std::uint64_t at)
{
    class_results& figures = into.figures;
    ++figures.tests;
    const std::int32_t score = record_score(record);
    if (score >= lowest_score && score <= highest_score)
        ++figures.by_score[static_cast<std::size_t>(score - lowest_score)];
    else
        ++figures.outside;
    // Only a record whose score is outside is searched, so the byte scan costs ordinary records
    // nothing.
    if ((score < lowest_score || score > highest_score) && holds_cr_lf(record))
        ++figures.translated;

    student_results& row = row_for(into, record_number(record));
    const std::string_view text1 = record_text1(record);
    const std::string_view text2 = record_text2(record);
    // Must precede the changes to tests and text1 below, which it reads as they stood before this
    // record.
    count_first_word(row, text1, at);
    if (row.tests == 0)
        row.first_at = at;
    // The first score replaces the initial 0 outright, or a row with only negative scores would
    // show 0 as its best. Scores outside the range count in a row's best, total and latest, though
    // not in by_score.
    row.best = row.tests == 0 ? score : std::max(row.best, score);
    ++row.tests;
    row.total += score;
    row.latest = score;
    row.latest_at = at;
    // A pupil's words seldom change from one test to the next.
    if (row.text1 != text1)
        row.text1.assign(text1);
    if (row.text2 != text2)
        row.text2.assign(text2);
}

void add_counts(class_results& all, const class_results& more)
{
    all.tests += more.tests;
    all.outside += more.outside;
    all.translated += more.translated;
    for (std::size_t score = 0; score < all.by_score.size(); ++score)
        all.by_score[score] += more.by_score[score];
}

// Each worker's rows in the order of their numbers, found on the workers'
// cores; what found them is let go.
std::vector<sorted_rows> sorted_parts(std::vector<gathered>& parts)
{
    std::vector<sorted_rows> lists(parts.size());
    side_by_side(parts.size(), [&](std::size_t worker) {
        gathered& part = parts[worker];
        std::vector<sorted_rows::entry>& rows = lists[worker].rows;
        rows.reserve(part.row_of.size());
        for (const auto& [number, row] : part.row_of)
            rows.push_back({number, row});
        // Swapping with an empty map releases its memory here, on the worker; clear() could keep
        // the buckets.
        std::unordered_map<std::int32_t, student_results*>().swap(part.row_of);
        std::ranges::sort(rows, {}, &sorted_rows::entry::number);
    });
    return lists;
}

} // namespace

reading read_class_results(const std::string& path, class_results& results)
{
    std::vector<gathered> parts(cores_for_work());
    reading outcome = read_record_chunks(path,
        [&parts](std::size_t worker, std::span<const unsigned char> records, std::uint64_t first) {
            // With first = 1000, the chunk's third record has at = 2 * record_size and so the
            // place 1002.
            for (std::size_t at = 0; at < records.size(); at += record_size)
                add_record(parts[worker], records.data() + at, first + at / record_size);
        },
        nullptr);

    const std::vector<sorted_rows> lists = sorted_parts(parts);
    for (const gathered& part : parts)
        add_counts(results, part.figures);
    results.students = merged_rows(lists, false);
    // Moving a kept_rows hands over its blocks without moving the rows, so the pointers just put
    // in results.students stay good after parts is gone.
    for (gathered& part : parts)
        results.kept.push_back(std::move(part.rows));
    return outcome;
}

void add_results(class_results& all, const class_results& later)
{
    add_counts(all, later);
    kept_rows& more = all.kept.emplace_back();
    sorted_rows added;
    // The rows are copied into blocks that `all` owns, so its list never points into `later`,
    // which is left unchanged.
    for (const student_results* row : later.students)
        added.rows.push_back({row->number, &(more.add() = *row)});
    sorted_rows before;
    for (student_results* row : all.students)
        before.rows.push_back({row->number, row});
    all.students = merged_rows({std::move(before), std::move(added)}, true);
}

score_figures figures_of(const class_results& results)
{
    score_figures figures;
    std::int64_t total = 0;
    for (std::size_t score = 0; score < results.by_score.size(); ++score) {
        figures.count += results.by_score[score];
        total += static_cast<std::int64_t>(results.by_score[score]) * (lowest_score + static_cast<int>(score));
    }
    // Without tallied scores, count - 1 below would wrap round to a huge number.
    if (figures.count == 0)
        return figures;
    figures.lowest = nth_score(results, 0);
    figures.highest = nth_score(results, figures.count - 1);
    const std::uint64_t middle = figures.count / 2;
    // For 60, 70, 75 and 90, middle is 2, and 75 + 70 gives 145, a median of 72.5. An odd count
    // adds its middle score twice, so halving works for both.
    figures.middles = nth_score(results, middle) + nth_score(results, figures.count % 2 == 1 ? middle : middle - 1);
    figures.total = total;
    return figures;
}

int finish_report(const reading& outcome, bool written)
{
    // The flush stands first so that it runs even when `written` is already false.
    written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && written;
    const int output_error = errno; // what the failed write left, for the message
    const std::string file_shown = visible(outcome.file);
    const char* file = file_shown.c_str();
    if (outcome.failed) {
        std::fprintf(stderr, "sumdrill: %s: %s\n", file, outcome.failed.why().c_str());
        return 1;
    }
    // A short tail is only reported; by itself it leaves the exit status 0.
    if (outcome.short_tail != 0)
        std::fprintf(stderr, "sumdrill: %s: the last %llu %s less than a record and %s left out\n", file,
                     static_cast<unsigned long long>(outcome.short_tail), outcome.short_tail == 1 ? "byte is" : "bytes are",
                     outcome.short_tail == 1 ? "was" : "were");
    if (!written) {
        // The calls since the flush may have changed errno, which perror reads.
        errno = output_error;
        std::perror("sumdrill: standard output");
        return 1;
    }
    return 0;
}
