/*
 * Gathers a history of tests and practices into the figures a report shows: each pupil's progress,
 * the questions most often missed, weekly means and the mastery model. The reader hands over one
 * test at a time; gather_with passes it to one of several parts, each with its own gatherer and
 * model, and the parts are then merged into the first, sorted and summarised. history_sections
 * keeps the outcome for a report: gather fills it, the writers and period read it, and finish
 * gives the exit status, so gather has to come first. The remaining functions turn tallies into
 * table cells and reasons for help.
 */
#include "reports/history_report.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <string_view>
#include <unordered_map>

#include "files/side_by_side.h"
#include "history/tests_by_pupil.h"
#include "reports/report_parts.h"
#include "files/csv_word.h"
#include "history/history_folder.h"
#include "history/history_time.h"
#include "quiz/rank.h"
#include "console/words.h"
#include "console/visible.h"

namespace {

// Running sums for one question. They start at zero, so a map entry made by operator[] can be
// added to at once.
struct sum_of {
    std::uint64_t asked = 0;
    std::uint64_t missed = 0;
    std::int64_t tenths = 0;
};

void add_sums(sum_of& into, const sum_of& from)
{
    into.asked += from.asked;
    into.missed += from.missed;
    into.tenths += from.tenths;
}

// Used in a fixed order: add for each test, then take for the other parts, then finish once.
// pupil_at_ isn't kept up by take or finish, so no test may be added after either of them.
class gatherer {
public:
    explicit gatherer(history_results& results) : results_(results) {}

    void add(const history_test& test)
    {
        if (test.practice)
            return;
        ++results_.tests;
        // The first test sets the day outright, so the initial 0 isn't compared with a real day.
        results_.newest_day = results_.tests == 1 ? test.when.local_day : std::max(results_.newest_day, test.when.local_day);
        add_to_pupil(test);
        // Stepping back by the weekday files a whole week under one key: day 102 with weekday 2
        // and day 104 with weekday 4 both go under 100.
        const std::int64_t monday = test.when.local_day - weekday_of(test.when.local_day);
        week_tally& week = weeks_[monday];
        week.monday = monday;
        ++week.tests;
        week.total += test.score;
        for (const history_row& row : test.rows) {
            const int index = fact_index(row.first, row.operation, row.second);
            // A question outside the fixed table has a negative index; it is kept in the map by
            // its operands and operation, so it still counts.
            sum_of& fact = index >= 0 ? facts_[static_cast<std::size_t>(index)]
                                      : other_facts_[{row.first, row.operation, row.second}];
            ++fact.asked;
            fact.missed += row.points != 10 ? 1 : 0;
            fact.tenths += row.tenths;
        }
    }

    // Takes in what `other` gathered of other pupils.
    void take(const gatherer& other)
    {
        const history_results& theirs = other.results_;
        // A part that got no test has newest_day 0, which must not win over a real day; an empty
        // receiver takes the other's day as it is.
        if (theirs.tests != 0)
            results_.newest_day = results_.tests == 0 ? theirs.newest_day : std::max(results_.newest_day, theirs.newest_day);
        results_.tests += theirs.tests;
        // Appended without looking for the same number, so the two must have no pupil in common;
        // one found in both would get two entries.
        results_.pupils.insert(results_.pupils.end(), theirs.pupils.begin(), theirs.pupils.end());
        for (std::size_t i = 0; i < facts_.size(); ++i)
            add_sums(facts_[i], other.facts_[i]);
        for (const auto& [question, sums] : other.other_facts_)
            add_sums(other_facts_[question], sums);
        for (const auto& [monday, week] : other.weeks_) {
            week_tally& into = weeks_[monday];
            into.monday = monday;
            into.tests += week.tests;
            into.total += week.total;
        }
    }

    void finish()
    {
        // help_reasons searches the pupils by number and needs this order. Sorting also makes the
        // places held in pupil_at_ wrong.
        std::ranges::sort(results_.pupils, {}, &pupil_progress::number);
        // The map runs by monday, so the weeks come out oldest first; a second call would append
        // them again.
        for (const auto& [monday, week] : weeks_)
            results_.weeks.push_back(week);
        pick_most_missed();
    }

private:
    // A pupil's first and latest tests are the oldest and the newest by
    // their time; of two at the same second, the one earlier in the file is
    // the first, the later one the latest.
    void add_to_pupil(const history_test& test)
    {
        // The size before growing is the new pupil's place. Places are kept rather than pointers,
        // as emplace_back may move the whole vector.
        auto [place, added] = pupil_at_.try_emplace(test.number, results_.pupils.size());
        if (added) {
            results_.pupils.emplace_back();
            pupil_progress& fresh = results_.pupils.back();
            fresh.number = test.number;
            // One second after and one before the test, so that both comparisons below accept a
            // pupil's first test: at second 100 the bounds are 101 and 99, and the test becomes
            // first and latest at once.
            fresh.first_utc = test.when.utc_seconds + 1;
            fresh.latest_utc = test.when.utc_seconds - 1;
            fresh.best_score = test.score;
        }
        pupil_progress& pupil = results_.pupils[place->second];
        ++pupil.tests;
        pupil.best_score = std::max(pupil.best_score, test.score);
        if (test.when.utc_seconds < pupil.first_utc) {
            pupil.first_utc = test.when.utc_seconds;
            pupil.first_day = test.when.local_day;
            pupil.first_score = test.score;
        }
        if (test.when.utc_seconds < pupil.latest_utc)
            return;
        pupil.latest_utc = test.when.utc_seconds;
        pupil.latest_day = test.when.local_day;
        pupil.latest_score = test.score;
        pupil.first_word.assign(unguarded(test.first_word));
        pupil.second_word.assign(unguarded(test.second_word));
    }

    void pick_most_missed()
    {
        std::vector<fact_tally> missed;
        // Questions without a miss stay out, so asked is at least 1 in each entry of the list.
        const auto take_missed = [&missed](int first, char operation, int second, const sum_of& fact) {
            if (fact.missed != 0)
                missed.push_back({first, operation, second, fact.asked, fact.missed, fact.tenths});
        };
        for (int index = 0; index < fact_count; ++index) {
            const fact question = fact_at(index);
            take_missed(question.first, question.operation, question.second, facts_[static_cast<std::size_t>(index)]);
        }
        for (const auto& [question, fact] : other_facts_)
            take_missed(std::get<0>(question), std::get<1>(question), std::get<2>(question), fact);
        // By first operand, operation and second, as ties keep that order;
        std::ranges::sort(missed, {}, [](const fact_tally& fact) { return std::tuple(fact.first, fact.operation, fact.second); });
        // then most often missed first; of two missed as often, the one missed
        // the more often for the times it was asked.
        std::ranges::stable_sort(missed, [](const fact_tally& a, const fact_tally& b) {
            if (a.missed != b.missed)
                return a.missed > b.missed;
            // Compares the shares missed without dividing: 3 missed of 4 against 3 of 10 gives 30
            // > 12, so the first goes ahead. Equal products leave the order of the sort before,
            // which is why this sort is a stable one.
            return a.missed * b.asked > b.missed * a.asked;
        });
        // The min keeps resize from padding a short list with empty tallies.
        missed.resize(std::min(missed.size(), most_missed_count));
        results_.most_missed = std::move(missed);
    }

    history_results& results_;
    // The facts the test asks, by fact_index, and in a map any other
    // question, which few histories have.
    std::vector<sum_of> facts_ = std::vector<sum_of>(fact_count);
    std::map<std::tuple<int, char, int>, sum_of> other_facts_;
    std::unordered_map<std::int32_t, std::size_t> pupil_at_;
    std::map<std::int64_t, week_tally> weeks_;
};

} // namespace

namespace {

// What one part of the pupils gathers, on a thread of its own.
struct gathered_part {
    // gathering refers to the results beside it, so a part must stay where it was made;
    // gather_with holds each through a unique_ptr, and the growing vector moves just the pointers.
    explicit gathered_part(int fluent_seconds) : gathering(results), model(fluent_seconds) {}

    history_results results;
    gatherer gathering;
    mastery_model model;
};

// What `read` hands on, gathered: the tests for their sections, and every
// row, of tests and practices alike, into the mastery model. The pupils
// are shared out among parts, gathered side by side and then taken into
// the first.
template <class Read>
history_reading gather_with(Read read, history_results& results, int fluent_seconds)
{
    std::vector<std::unique_ptr<gathered_part>> parts;
    for (std::size_t i = 0; i < cores_for_work(); ++i)
        parts.push_back(std::make_unique<gathered_part>(fluent_seconds));
    // A call touches the state of its own part alone, so the parts need no lock between them as
    // long as calls for one part don't overlap. gatherer::add drops practices, while the model and
    // the answer counts take them in.
    tests_by_pupil handing(parts.size(), [&parts](std::size_t part, const history_test& test) {
        parts[part]->gathering.add(test);
        parts[part]->model.add_test(test);
        for (const history_row& row : test.rows)
            if (const int fact = fact_index(row.first, row.operation, row.second); fact >= 0)
                count_answer(parts[part]->results.mastery, fact);
    });
    history_reading reading = read([&handing](const history_test& test) { handing.add(test); });
    // The parts are read from here on, so all tests handed over must have been gathered by then.
    handing.finish();
    gathered_part& all = *parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        all.gathering.take(parts[i]->gathering);
        all.model.take_pupils(std::move(parts[i]->model));
        // The answers were counted in each part's results, not in its model, so they are added
        // separately, fact by fact.
        for (std::size_t fact = 0; fact < all.results.mastery.facts.size(); ++fact)
            all.results.mastery.facts[fact].answers += parts[i]->results.mastery.facts[fact].answers;
    }
    all.gathering.finish();
    // Summarising waits until the model has the pupils of all parts. results is then replaced
    // whole, even after a failed reading, so a caller looks at the returned reading first.
    summarise(all.model, all.results.mastery);
    results = std::move(all.results);
    return reading;
}

} // namespace

history_reading gather_history(const std::string& path, history_results& results, std::int64_t today,
                               int fluent_seconds)
{
    return gather_with([&](const auto& each) { return read_history(path, each, today); }, results, fluent_seconds);
}

history_reading gather_histories(std::span<const std::string> paths, history_results& results, std::int64_t today,
                                 int fluent_seconds)
{
    return gather_with([&](const auto& each) { return read_histories(paths, each, today); }, results, fluent_seconds);
}

std::string history_files_line(std::span<const std::string> paths, language words,
                               std::string (*show)(std::string_view stored))
{
    std::string names;
    // The separator goes before each name but the first. One path takes the singular label,
    // several or none the plural.
    for (const std::string& path : paths)
        names += (names.empty() ? "" : text_of(label::list_separator, words)) + show(path);
    return text_of(paths.size() == 1 ? label::history_file : label::history_files, words) + text_of(label::colon, words)
           + names;
}

std::vector<std::string> help_reasons(const pupil_progress& pupil, std::int64_t newest_day, language words)
{
    // The three checks are independent, so a pupil can get up to three reasons, in this order.
    std::vector<std::string> reasons;
    auto add = [&reasons](std::string reason) { reasons.push_back(std::move(reason)); };
    if (pupil.latest_score < pass_mark)
        add(text_of(label::reason_below_pass, words,
                    {std::to_string(pupil.latest_score), std::to_string(pass_mark)}));
    // Reaching the limit is enough: a best of 90 and a latest of 70 differ by 20 and give a
    // reason, a latest of 71 doesn't.
    if (pupil.best_score - pupil.latest_score >= help_below_best)
        add(text_of(label::reason_below_best, words,
                    {std::to_string(pupil.best_score - pupil.latest_score), std::to_string(pupil.best_score)}));
    // Counted from the newest test gathered, not from today, so reading an old history later
    // doesn't add this reason for everyone.
    const std::int64_t days = newest_day - pupil.latest_day;
    if (days >= help_after_days)
        add(count_of(label::reason_no_test, words, static_cast<std::uint64_t>(days)));
    return reasons;
}

std::string fact_text(const fact_tally& fact)
{
    return std::to_string(fact.first) + fact.operation + std::to_string(fact.second);
}

std::string share_missed(const fact_tally& fact)
{
    // Rounds to the nearest whole percent, halves up, in integers: 2 of 3 is 403 / 6 = 67, 1 of 8
    // is 208 / 16 = 13. asked must not be 0.
    return std::to_string((fact.missed * 200 + fact.asked) / (fact.asked * 2)) + "%";
}

std::string mean_seconds(const fact_tally& fact)
{
    // The sum is in tenths of a second, hence the 10 in the divisor: 75 tenths over 3 answers is
    // 75 / 30, or 2.5 seconds.
    return one_decimal(fact.tenths, 10 * static_cast<std::int64_t>(fact.asked));
}

std::string week_mean(const week_tally& week)
{
    // A week is entered with its first test, so tests is at least 1 for the weeks gathered here.
    return one_decimal(week.total, static_cast<std::int64_t>(week.tests));
}

void history_sections::gather(const roster* list)
{
    // folder_ is asked first, as path_ can be set for several histories too, where it serves the
    // messages.
    if (folder_)
        reading_ = gather_histories(paths_, results_, today_local_day(), fluent_seconds_);
    else if (!path_.empty())
        reading_ = gather_history(path_, results_, today_local_day(), fluent_seconds_);
    if (list == nullptr)
        return;
    for (pupil_progress& pupil : results_.pupils)
        if (const roster_pupil* listed = pupil_of(*list, pupil.number)) {
            pupil.first_word = listed->name;
            // Without classes on the list the second word stays that of the latest test; a pupil
            // not on the list keeps both words.
            if (list->has_class)
                pupil.second_word = listed->class_name;
        }
}

void history_sections::write_text(std::string& utf8, language words, std::size_t room) const
{
    if (!paths_.empty() && !reading_.failed)
        write_history_text(utf8, results_, names_, words, room);
}

void history_sections::write_html(std::string& page, language words) const
{
    if (!paths_.empty() && !reading_.failed)
        write_history_html(page, results_, names_, words);
}

std::optional<std::pair<std::int64_t, std::int64_t>> history_sections::period() const
{
    if (path_.empty() || reading_.failed || results_.pupils.empty())
        return std::nullopt;
    // Starts from a real pupil, as starting from zeros could stretch the period to day 0. Pupils
    // are entered by tests alone, so practices don't widen it.
    std::pair<std::int64_t, std::int64_t> days{results_.pupils.front().first_day, results_.pupils.front().latest_day};
    for (const pupil_progress& pupil : results_.pupils) {
        days.first = std::min(days.first, pupil.first_day);
        days.second = std::max(days.second, pupil.latest_day);
    }
    return days;
}

int history_sections::finish() const
{
    if (paths_.empty())
        return 0;
    // The writers pass over a failed reading in silence; its cause is told here.
    if (reading_.failed) {
        std::fprintf(stderr, "sumdrill: %s: %s\n", visible(path_).c_str(), reading_.failed.why().c_str());
        return 1;
    }
    note_left_out(paths_.back(), reading_);
    return 0;
}

std::vector<std::string> help_reasons(const pupil_summary& pupil, const history_results& results, language words)
{
    std::vector<std::string> reasons;
    // lower_bound gives the first number not below the one sought: among 3 and 7 a search for 5
    // stops at 7, hence the check for equality. A pupil with practices but no test isn't found and
    // gets the model's reasons alone.
    const auto tested = std::ranges::lower_bound(results.pupils, pupil.number, {}, &pupil_progress::number);
    if (tested != results.pupils.end() && tested->number == pupil.number)
        reasons = help_reasons(*tested, results.newest_day, words);
    std::vector<std::string> model = mastery_reasons(pupil, results.mastery, words);
    reasons.insert(reasons.end(), std::make_move_iterator(model.begin()), std::make_move_iterator(model.end()));
    return reasons;
}
