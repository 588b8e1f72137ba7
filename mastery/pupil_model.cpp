/*
 * Builds the model of each pupil from the history, as single rows through add or whole tests
 * through add_test. Both find the pupil with pupil_of and hand each answer to a known fact to
 * add_answer, which keeps the tallies and the fact's memory. places_ gives a pupil's place in
 * pupils_ by number, so the two must change together. Sorting by number waits until pupils is
 * called. Answers must come in time order, as the memory of a fact depends on it.
 */
#include "mastery/pupil_model.h"

#include <algorithm>
#include <ctime>
#include <numeric>

#include "history/history_folder.h"
#include "history/history_time.h"
#include "quiz/question_result.h"

// The place in `counts` is a time in tenths, its value how many answers took that long. Without
// answers the result is -1, which no real median can be.
double median_tenths(const seconds_counts& counts)
{
    const std::uint64_t total = std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
    if (total == 0)
        return -1;
    // The places, counted from 0, of the two middle times (one when odd).
    const std::uint64_t lower = (total - 1) / 2;
    const std::uint64_t upper = total / 2;
    double sum = 0;
    std::uint64_t seen = 0;
    bool lower_found = false;
    for (std::size_t tenths = 0; tenths < counts.size(); ++tenths) {
        seen += counts[tenths];
        // One answer at 20 and one at 31 give places 0 and 1, and (20 + 31) / 2 = 25.5. With an
        // odd total both places are the same, so one time is added twice and halved.
        if (!lower_found && seen > lower) {
            sum += static_cast<double>(tenths);
            lower_found = true;
        }
        if (seen > upper)
            return (sum + static_cast<double>(tenths)) / 2;
    }
    return sum;
}

void add_counts(seconds_counts& into, const seconds_counts& from)
{
    // Medians cannot be joined into one, but the counts behind them can.
    for (std::size_t i = 0; i < into.size(); ++i)
        into[i] += from[i];
}

std::array<int, state_count> count_states(const pupil_mastery& pupil)
{
    std::array<int, state_count> counts{};
    for (const fact_memory& memory : pupil.facts)
        ++counts[static_cast<int>(state_of(memory))];
    return counts;
}

mastery_model::mastery_model(int fluent_seconds, std::optional<std::int32_t> only)
    : fluent_seconds_(fluent_seconds), only_(only)
{
}

pupil_mastery& mastery_model::pupil_of(std::int32_t number)
{
    // The size before the pupil is appended is the place it will get.
    const auto [place, added] = places_.try_emplace(number, pupils_.size());
    if (!added)
        return pupils_[place->second];
    // Pupils that arrive in rising order leave the list sorted, and pupils() then has nothing to
    // do.
    if (!pupils_.empty() && pupils_.back().number > number)
        sorted_ = false;
    // Appending may move the other pupils, so a reference from here holds only until the next new
    // pupil.
    pupil_mastery& pupil = pupils_.emplace_back();
    pupil.number = number;
    pupil.facts.resize(fact_count);
    return pupil;
}

void mastery_model::add(const history_row& row)
{
    if (only_ && row.number != *only_)
        return;
    // Rows with the same time follow one another in a test, so the text is parsed only when it
    // changes. A time that cannot be parsed leaves the day of the row before.
    if (row.finished != finished_) {
        finished_.assign(row.finished);
        const std::optional<history_time> time = parse_timestamp(row.finished);
        day_ = time ? time->local_day : day_;
    }
    pupil_mastery& pupil = pupil_of(row.number);
    pupil.first_word.assign(row.first_word);
    pupil.second_word.assign(row.second_word);
    // A practice is counted by its first question, so its other rows do not count it again.
    if (row.practice && row.question == 1)
        ++pupil.practices;
    const int fact = fact_index(row.first, row.operation, row.second);
    // A question that is no fact is left out of the tallies, though the pupil and the words above
    // are still taken.
    if (fact >= 0)
        add_answer(pupil, fact, {row.points, row.tenths, row.practice}, day_);
}

void mastery_model::add_test(const history_test& test)
{
    if (only_ && test.number != *only_)
        return;
    // The day comes parsed with the test, so finished_ and day_ are neither used nor changed here.
    pupil_mastery& pupil = pupil_of(test.number);
    pupil.first_word.assign(test.first_word);
    pupil.second_word.assign(test.second_word);
    for (const history_row& row : test.rows) {
        if (row.practice && row.question == 1)
            ++pupil.practices;
        const int fact = fact_index(row.first, row.operation, row.second);
        if (fact >= 0)
            add_answer(pupil, fact, {row.points, row.tenths, row.practice}, test.when.local_day);
    }
}

void mastery_model::add_answer(pupil_mastery& pupil, int fact, const question_answer& answer, std::int64_t day)
{
    const bool right = answer.points == points_after(0);
    kind_tally& kind = pupil.kinds[static_cast<int>(kind_of_fact(fact))];
    ++kind.answers;
    kind.right_at_once += right ? 1 : 0;
    // The time is an index, so it is held within the array: a longer one counts as timed_tenths.
    ++kind.times[static_cast<std::size_t>(std::clamp<std::int64_t>(answer.tenths, 0, timed_tenths))];

    fact_memory& memory = pupil.facts[static_cast<std::size_t>(fact)];
    // Before and after are told apart for each fact, not for the pupil: a test answer counts as
    // after practice only once this very fact was practised.
    if (answer.practice) {
        ++pupil.practice_questions;
        mark_practised(memory);
    } else if (practised(memory)) {
        ++pupil.tests_after_practice;
        pupil.right_after_practice += right ? 1 : 0;
    } else {
        count_test_answer(memory, right);
    }
    // Practice and test answers alike move the box. This leaves the practised mark as set above.
    remember(memory, judge_answer(answer.points, answer.tenths, fluent_seconds_), day);
}

std::vector<pupil_mastery>& mastery_model::pupils()
{
    if (!sorted_) {
        std::ranges::sort(pupils_, {}, &pupil_mastery::number);
        // Sorting moved the pupils, so the old places are wrong. Pointers from find and references
        // taken before now show other pupils.
        places_.clear();
        for (std::size_t i = 0; i < pupils_.size(); ++i)
            places_[pupils_[i].number] = i;
        sorted_ = true;
    }
    return pupils_;
}

void mastery_model::take_pupils(mastery_model&& other)
{
    for (pupil_mastery& pupil : other.pupils_) {
        if (!pupils_.empty() && pupils_.back().number > pupil.number)
            sorted_ = false;
        // The two models must share no pupil: emplace keeps a place that is already there, and
        // find would not reach the second entry.
        places_.emplace(pupil.number, pupils_.size());
        pupils_.push_back(std::move(pupil));
    }
    other.pupils_.clear();
    other.places_.clear();
}

pupil_mastery* mastery_model::find(std::int32_t number)
{
    const auto place = places_.find(number);
    // Null for a pupil without answers here. The pointer holds until a pupil is added or the list
    // is sorted.
    return place == places_.end() ? nullptr : &pupils_[place->second];
}

history_reading read_mastery(std::span<const std::string> paths, mastery_model& model)
{
    return read_histories(
        paths,
        [&model](const history_test& test) { model.add_test(test); },
        local_today(), model.only());
}

history_reading read_mastery(const std::string& path, mastery_model& model)
{
    return read_history(
        path,
        [&model](const history_test& test) { model.add_test(test); },
        local_today(), model.only());
}

std::int64_t local_today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The local date, in the same days as the facts' latest answers, so that the two can be
    // compared. At 02:00 in +08:00 the UTC date would still be the day before.
    return days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}
