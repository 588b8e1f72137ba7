/*
 * Reads the record file block by block and folds its records into a tally by score and one row per
 * student number, then works out the figures from that tally. Each record is decoded once, as its
 * block arrives, so the file is never held whole. A score outside the range still counts in its
 * student's row, but takes no part in the median, mean or extremes. How the reading ended is
 * returned apart from the results, and report_reading turns it into a message and a 0 or 1.
 */
#include "records/results.h"

#include <algorithm>
#include <cstdio>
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
        // With tallies 2, 0, 3 from the lowest score up, n = 3 becomes 1, stays 1, and stops at
        // the third score, as 1 < 3.
        n -= results.by_score[score];
    }
    return highest_score;
}

} // namespace

reading read_record_blocks(const std::function<void(std::span<const unsigned char>)>& each)
{
    reading outcome;
    record_reader file;
    if (!file.open_to_read()) {
        outcome.failure = file.failure();
        return outcome;
    }
    for (auto block = file.next_records(); !block.empty(); block = file.next_records())
        each(block);
    // An empty block ends the loop both at the end of the file and after a failed read; only the
    // failure text tells them apart.
    outcome.failure = file.failure();
    outcome.ok = outcome.failure.empty();
    outcome.short_tail = file.short_tail();
    return outcome;
}

reading read_class_results(class_results& results)
{
    std::unordered_map<std::int32_t, std::size_t> row_of; // number -> index in results.students
    auto add = [&](const unsigned char* bytes) {
        const student record = decode_record(bytes);
        ++results.tests;
        const std::int32_t score = record.score;
        if (score >= lowest_score && score <= highest_score)
            ++results.by_score[static_cast<std::size_t>(score - lowest_score)];
        else
            ++results.outside;

        // The map holds an index, not a pointer, because the vector may move its rows as it grows.
        auto [found, added] = row_of.try_emplace(record.number, results.students.size());
        if (added) {
            results.students.emplace_back();
            results.students.back().number = record.number;
            results.students.back().best = score;
        }
        student_results& row = results.students[found->second];
        // Records come oldest first, so the texts and the latest score left here are those of the
        // student's last record.
        row.text1.assign(record.text1);
        row.text2.assign(record.text2);
        ++row.tests;
        row.best = std::max(row.best, score);
        row.latest = score;
        row.total += score;
    };
    reading outcome = read_record_blocks([&](std::span<const unsigned char> block) {
        for (std::size_t at = 0; at < block.size(); at += record_size)
            add(block.data() + at);
    });
    // Sorting makes the indexes in row_of stale, so it has to wait until the last record is added.
    std::sort(results.students.begin(), results.students.end(),
              [](const student_results& a, const student_results& b) { return a.number < b.number; });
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
    // Without scores, count - 1 would wrap round and the mean would divide by zero.
    if (figures.count == 0)
        return figures;
    figures.lowest = nth_score(results, 0);
    figures.highest = nth_score(results, figures.count - 1);
    // With 5 scores the median is rank 2, counted from 0; with 4 it is halfway between ranks 1 and
    // 2, so 70 and 75 give 72.5.
    const std::uint64_t middle = figures.count / 2;
    figures.median = figures.count % 2 == 1
                         ? nth_score(results, middle)
                         : (nth_score(results, middle - 1) + nth_score(results, middle)) / 2.0;
    figures.mean = static_cast<double>(total) / static_cast<double>(figures.count);
    return figures;
}

int report_reading(const reading& outcome)
{
    const char* file = record_file_path().c_str();
    if (!outcome.ok) {
        std::fprintf(stderr, "sumdrill: %s: %s\n", file, outcome.failure.c_str());
        return 1;
    }
    if (outcome.short_tail != 0)
        std::fprintf(stderr, "sumdrill: %s: the last %llu bytes are less than a record and were left out\n", file,
                     static_cast<unsigned long long>(outcome.short_tail));
    return 0;
}
