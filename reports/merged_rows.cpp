/*
 * Merges lists of students' results, each sorted by number, into one list with a single row for
 * each number. The numbers are cut into ranges that don't overlap, walk steps through the lists
 * within a range, and merge folds the rows of one number into the first of them. Rows are changed
 * in place and the result points at them, so they must outlive it, and merging the same lists
 * again would count tests twice.
 */
#include "reports/merged_rows.h"

#include <algorithm>
#include <string_view>
#include <cstdint>
#include <utility>

#include "files/side_by_side.h"

namespace {

std::vector<first_word>::iterator find_first_word(std::vector<first_word>& words, std::string_view word)
{
    return std::ranges::find(words, word, &first_word::word);
}

// A row's first words as a list, also when it had only one.
std::vector<first_word> words_of(const student_results& row)
{
    if (!row.first_words.empty())
        return row.first_words;
    return {first_word{row.text1, row.tests, row.first_at}};
}

void merge_first_words(student_results& row, const student_results& more)
{
    // The list stays empty while both rows have the same single word, as text1, tests and first_at
    // then say it all.
    if (row.first_words.empty() && more.first_words.empty() && row.text1 == more.text1)
        return;
    std::vector<first_word> words = words_of(row);
    for (const first_word& word : words_of(more)) {
        auto found = find_first_word(words, word.word);
        if (found == words.end()) {
            words.push_back(word);
        } else {
            found->tests += word.tests;
            found->first_at = std::min(found->first_at, word.first_at);
        }
    }
    std::ranges::sort(words, {}, &first_word::first_at);
    row.first_words = std::move(words);
}

std::int32_t number_at(const sorted_rows& list, std::size_t k)
{
    return list.rows[k].number;
}

// Where each list's rows of the numbers from `lowest` on begin.
std::vector<std::size_t> starts_of(const std::vector<sorted_rows>& lists, std::int64_t lowest)
{
    std::vector<std::size_t> starts;
    for (const sorted_rows& list : lists) {
        // A binary search, so it needs the list's rows in ascending order of number.
        const auto at = std::ranges::partition_point(list.rows, [&](const sorted_rows::entry& row) {
            return row.number < lowest;
        });
        starts.push_back(static_cast<std::size_t>(at - list.rows.begin()));
    }
    return starts;
}

// Calls visit(list, k) for each row of the numbers in [lowest, below), in
// the order of the numbers and, for one number, of the lists.
template <class Visit>
void walk(const std::vector<sorted_rows>& lists, std::int64_t lowest, std::int64_t below, Visit visit)
{
    std::vector<std::size_t> next = starts_of(lists, lowest);
    for (;;) {
        // lists.size() stands for no pick yet. The strict < below lets the earlier list win a tie:
        // {3, 7} and {3, 5} give the first list's 3, the second's 3, then 5 and 7.
        std::size_t pick = lists.size();
        for (std::size_t i = 0; i < lists.size(); ++i)
            if (next[i] < lists[i].rows.size() && number_at(lists[i], next[i]) < below
                && (pick == lists.size() || number_at(lists[i], next[i]) < number_at(lists[pick], next[pick])))
                pick = i;
        if (pick == lists.size())
            return;
        visit(pick, next[pick]++);
    }
}

// Bounds that share the numbers out among the cores about evenly: part
// p has those in [bounds[p], bounds[p + 1]).
std::vector<std::int64_t> bounds_of(const std::vector<sorted_rows>& lists)
{
    const auto longest = std::ranges::max_element(lists, {}, [](const sorted_rows& list) { return list.rows.size(); });
    const std::size_t size = longest == lists.end() ? 0 : longest->rows.size();
    // A part is worth at least 4096 rows of the longest list: 10000 rows make at most 2 parts, cut
    // at row 5000.
    const std::size_t parts = std::clamp<std::size_t>(size / 4096, 1, cores_for_work());
    std::vector<std::int64_t> bounds = {INT32_MIN};
    for (std::size_t p = 1; p < parts; ++p)
        bounds.push_back(std::max(bounds.back(), std::int64_t{number_at(*longest, size * p / parts)}));
    // One past INT32_MAX, hence the 64 bits: the upper bound is exclusive, and the last part must
    // still take that number.
    bounds.push_back(std::int64_t{INT32_MAX} + 1);
    return bounds;
}

} // namespace

void merge(student_results& row, student_results&& more, bool later_file)
{
    // Must come first: it reads text1, tests and first_at of `row` as they were before the lines
    // below change them.
    merge_first_words(row, more);
    row.best = std::max(row.best, more.best);
    row.tests += more.tests;
    row.total += more.total;
    row.first_at = std::min(row.first_at, more.first_at);
    // With later_file the latest result comes from `more` whatever its time; otherwise only a
    // strictly later one replaces it, so a tie keeps `row`.
    if (later_file || more.latest_at > row.latest_at) {
        row.latest = more.latest;
        row.latest_at = more.latest_at;
        row.text1 = std::move(more.text1);
        row.text2 = std::move(more.text2);
    }
}

// Each part of the numbers is merged on a core of its own.
std::vector<student_results*> merged_rows(const std::vector<sorted_rows>& lists, bool later_files)
{
    const std::vector<std::int64_t> bounds = bounds_of(lists);
    const std::size_t parts = bounds.size() - 1;
    // One vector for each part, so that no two parts append to the same one.
    std::vector<std::vector<student_results*>> merged(parts);
    side_by_side(parts, [&](std::size_t p) {
        std::vector<student_results*>& rows = merged[p];
        walk(lists, bounds[p], bounds[p + 1], [&](std::size_t i, std::size_t k) {
            student_results* row = lists[i].rows[k].row;
            // walk brings the rows of one number one after another, so a look at the last row kept
            // is enough.
            if (!rows.empty() && rows.back()->number == row->number)
                merge(*rows.back(), std::move(*row), later_files);
            else
                rows.push_back(row);
        });
    });
    // The parts hold ascending ranges, so joining them in turn keeps the order of the numbers.
    std::vector<student_results*> rows;
    for (const std::vector<student_results*>& part : merged)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}
