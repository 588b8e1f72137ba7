#include "reports/results.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "records/record_file.h"
#include "records/student.h"

namespace {

// Where the n-th score (0 for the lowest) stands, counting up the
// scores' tally.
int nth_score(const class_results& results, std::uint64_t n)
{
    for (std::size_t score = 0; score < results.by_score.size(); ++score) {
        if (n < results.by_score[score])
            return lowest_score + static_cast<int>(score);
        n -= results.by_score[score];
    }
    return highest_score;
}

// What one worker gathers from its chunks, on cache lines of its own.
struct alignas(64) gathered {
    class_results figures;
    std::unordered_map<std::int32_t, student_results> students;
};

void add_record(gathered& into, const unsigned char* record, std::uint64_t at)
{
    class_results& figures = into.figures;
    ++figures.tests;
    const std::int32_t score = record_score(record);
    if (score >= lowest_score && score <= highest_score)
        ++figures.by_score[static_cast<std::size_t>(score - lowest_score)];
    else
        ++figures.outside;

    const std::int32_t number = record_number(record);
    student_results& row = into.students[number];
    row.number = number;
    row.best = row.tests == 0 ? score : std::max(row.best, score);
    ++row.tests;
    row.total += score;
    row.latest = score;
    row.latest_at = at;
    // A pupil's words seldom change from one test to the next.
    const std::string_view text1 = record_text1(record);
    const std::string_view text2 = record_text2(record);
    if (row.text1 != text1)
        row.text1.assign(text1);
    if (row.text2 != text2)
        row.text2.assign(text2);
}

// Adds `more`, records of the same file, to `row`.
void merge(student_results& row, student_results&& more)
{
    if (row.tests == 0) {
        row = std::move(more);
        return;
    }
    row.best = std::max(row.best, more.best);
    row.tests += more.tests;
    row.total += more.total;
    if (more.latest_at > row.latest_at) {
        row.latest = more.latest;
        row.latest_at = more.latest_at;
        row.text1 = std::move(more.text1);
        row.text2 = std::move(more.text2);
    }
}

} // namespace

reading read_class_results(class_results& results)
{
    std::vector<gathered> parts(worker_count());
    reading outcome = read_record_chunks(
        [&parts](std::size_t worker, std::span<const unsigned char> records, std::uint64_t first) {
            for (std::size_t at = 0; at < records.size(); at += record_size)
                add_record(parts[worker], records.data() + at, first + at / record_size);
        },
        nullptr);

    std::unordered_map<std::int32_t, student_results> students;
    for (gathered& part : parts) {
        results.tests += part.figures.tests;
        results.outside += part.figures.outside;
        for (std::size_t score = 0; score < results.by_score.size(); ++score)
            results.by_score[score] += part.figures.by_score[score];
        for (auto& [number, row] : part.students)
            merge(students[number], std::move(row));
    }
    for (auto& [number, row] : students)
        results.students.push_back(std::move(row));
    std::ranges::sort(results.students, {}, &student_results::number);
    return outcome;
}

score_figures figures_of(const class_results& results)
{
    score_figures figures;
    std::int64_t total = 0;
    for (std::size_t score = 0; score < results.by_score.size(); ++score) {
        figures.count += results.by_score[score];
        total += static_cast<std::int64_t>(results.by_score[score]) * (lowest_score + static_cast<int>(score));
    }
    if (figures.count == 0)
        return figures;
    figures.lowest = nth_score(results, 0);
    figures.highest = nth_score(results, figures.count - 1);
    const std::uint64_t middle = figures.count / 2;
    figures.median = figures.count % 2 == 1
                         ? nth_score(results, middle)
                         : (nth_score(results, middle - 1) + nth_score(results, middle)) / 2.0;
    figures.mean = static_cast<double>(total) / static_cast<double>(figures.count);
    return figures;
}

int finish_report(const reading& outcome, bool written)
{
    written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && written;
    const int output_error = errno; // what the failed write left, for the message
    const char* file = record_file_path().c_str();
    if (!outcome.ok) {
        std::fprintf(stderr, "sumdrill: %s: %s\n", file, outcome.failure.c_str());
        return 1;
    }
    if (outcome.short_tail != 0)
        std::fprintf(stderr, "sumdrill: %s: the last %llu bytes are less than a record and were left out\n", file,
                     static_cast<unsigned long long>(outcome.short_tail));
    if (!written) {
        errno = output_error;
        std::perror("sumdrill: standard output");
        return 1;
    }
    return 0;
}
