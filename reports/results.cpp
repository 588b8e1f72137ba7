#include "reports/results.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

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

// The rows by student number: an open-addressing table of indices into
// the rows, kept at most half full. A report looks a number up for every
// record of the file; this costs a multiplication, where a std::unordered_map
// costs a division and a node.
class row_index {
public:
    explicit row_index(std::vector<student_results>& rows) : rows_(rows), slots_(1024, 0) {}

    student_results& row_of(std::int32_t number)
    {
        for (std::size_t at = slot(number);; at = (at + 1) & (slots_.size() - 1)) {
            const std::uint32_t held = slots_[at];
            if (held == 0)
                return add(at, number);
            if (rows_[held - 1].number == number)
                return rows_[held - 1];
        }
    }

private:
    std::size_t slot(std::int32_t number) const
    {
        const std::uint32_t mixed = static_cast<std::uint32_t>(number) * 0x9e3779b1u;
        return (static_cast<std::size_t>(mixed) * slots_.size()) >> 32;
    }

    student_results& add(std::size_t at, std::int32_t number)
    {
        rows_.emplace_back();
        rows_.back().number = number;
        slots_[at] = static_cast<std::uint32_t>(rows_.size());
        if (rows_.size() * 2 > slots_.size())
            grow();
        return rows_.back();
    }

    void grow()
    {
        std::vector<std::uint32_t> old(slots_.size() * 2, 0);
        old.swap(slots_);
        for (std::uint32_t held : old) {
            if (held == 0)
                continue;
            std::size_t at = slot(rows_[held - 1].number);
            while (slots_[at] != 0)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = held;
        }
    }

    std::vector<student_results>& rows_;
    std::vector<std::uint32_t> slots_; // 1 + the row's index; 0: free
};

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
    outcome.failure = file.failure();
    outcome.ok = outcome.failure.empty();
    outcome.short_tail = file.short_tail();
    return outcome;
}

reading read_class_results(class_results& results)
{
    row_index rows(results.students);
    auto add = [&](const unsigned char* record) {
        ++results.tests;
        const std::int32_t score = record_score(record);
        if (score >= lowest_score && score <= highest_score)
            ++results.by_score[static_cast<std::size_t>(score - lowest_score)];
        else
            ++results.outside;

        student_results& row = rows.row_of(record_number(record));
        row.best = row.tests == 0 ? score : std::max(row.best, score);
        ++row.tests;
        row.latest = score;
        row.total += score;
        // A pupil's words seldom change from one test to the next.
        const std::string_view text1 = record_text1(record);
        const std::string_view text2 = record_text2(record);
        if (row.text1 != text1)
            row.text1.assign(text1);
        if (row.text2 != text2)
            row.text2.assign(text2);
    };
    reading outcome = read_record_blocks([&](std::span<const unsigned char> block) {
        for (std::size_t at = 0; at < block.size(); at += record_size)
            add(block.data() + at);
    });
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
