#include "reports/history_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "reports/report_parts.h"
#include "files/csv_word.h"
#include "history/history_time.h"
#include "console/words.h"
#include "console/visible.h"

namespace {

constexpr int operand_bound = 100; // operands lie within -99..99 in a row
constexpr std::size_t operand_values = std::size_t{2} * operand_bound;
constexpr std::size_t fact_slots = operand_values * 2 * operand_values;

std::size_t slot_of(int first, char operation, int second)
{
    return (static_cast<std::size_t>(first + operand_bound) * 2 + (operation == '-' ? 1 : 0)) * operand_values
           + static_cast<std::size_t>(second + operand_bound);
}

struct sum_of {
    std::uint64_t asked = 0;
    std::uint64_t missed = 0;
    std::int64_t tenths = 0;
};

// The test whose rows are being read.
struct open_test {
    bool open = false;
    std::string finished;
    std::int32_t number = 0;
    int last_question = 0;
    int score = 0;
    std::string first_word;
    std::string second_word;
};

class gatherer {
public:
    explicit gatherer(history_results& results) : results_(results), facts_(new sum_of[fact_slots]()) {}

    void add(const history_row& row)
    {
        if (row.practice) {
            close();
            return;
        }
        if (!test_.open || row.question <= test_.last_question || row.number != test_.number
            || row.finished != test_.finished) {
            close();
            test_.open = true;
            test_.finished.assign(row.finished);
            test_.number = row.number;
            test_.score = 0;
            // A test's rows all have its words; the views last until the
            // next row.
            test_.first_word.assign(row.first_word);
            test_.second_word.assign(row.second_word);
        }
        test_.last_question = row.question;
        test_.score += row.points;
        sum_of& fact = facts_[slot_of(row.first, row.operation, row.second)];
        ++fact.asked;
        fact.missed += row.points != 10 ? 1 : 0;
        fact.tenths += row.tenths;
    }

    void finish()
    {
        close();
        std::ranges::sort(results_.pupils, {}, &pupil_progress::number);
        for (const auto& [monday, week] : weeks_)
            results_.weeks.push_back(week);
        pick_most_missed();
    }

private:
    void close()
    {
        if (!test_.open)
            return;
        test_.open = false;
        const std::optional<history_time> when = parse_timestamp(test_.finished);
        if (!when)
            return; // a row with no time it could be placed at
        ++results_.tests;
        results_.newest_utc = results_.tests == 1 ? when->utc_seconds : std::max(results_.newest_utc, when->utc_seconds);

        auto [place, added] = pupil_at_.try_emplace(test_.number, results_.pupils.size());
        if (added) {
            results_.pupils.emplace_back();
            pupil_progress& fresh = results_.pupils.back();
            fresh.number = test_.number;
            fresh.first_day = when->local_day;
            fresh.first_score = test_.score;
            fresh.best_score = test_.score;
        }
        pupil_progress& pupil = results_.pupils[place->second];
        ++pupil.tests;
        pupil.latest_day = when->local_day;
        pupil.latest_utc = when->utc_seconds;
        pupil.latest_score = test_.score;
        pupil.best_score = std::max(pupil.best_score, test_.score);
        const std::string_view first = unguarded(test_.first_word);
        const std::string_view second = unguarded(test_.second_word);
        if (pupil.first_word != first)
            pupil.first_word.assign(first);
        if (pupil.second_word != second)
            pupil.second_word.assign(second);

        const std::int64_t weekday = ((when->local_day + 3) % 7 + 7) % 7;
        week_tally& week = weeks_[when->local_day - weekday];
        week.monday = when->local_day - weekday;
        ++week.tests;
        week.total += test_.score;
    }

    void pick_most_missed()
    {
        std::vector<fact_tally> missed;
        for (int first = -operand_bound + 1; first < operand_bound; ++first)
            for (char operation : {'+', '-'})
                for (int second = -operand_bound + 1; second < operand_bound; ++second) {
                    const sum_of& fact = facts_[slot_of(first, operation, second)];
                    if (fact.missed != 0)
                        missed.push_back({first, operation, second, fact.asked, fact.missed, fact.tenths});
                }
        // Most often missed first; of two missed as often, the one missed
        // the more often for the times it was asked.
        std::ranges::stable_sort(missed, [](const fact_tally& a, const fact_tally& b) {
            if (a.missed != b.missed)
                return a.missed > b.missed;
            return a.missed * b.asked > b.missed * a.asked;
        });
        missed.resize(std::min(missed.size(), most_missed_count));
        results_.most_missed = std::move(missed);
    }

    history_results& results_;
    std::unique_ptr<sum_of[]> facts_;
    std::unordered_map<std::int32_t, std::size_t> pupil_at_;
    std::map<std::int64_t, week_tally> weeks_;
    open_test test_;
};

} // namespace

history_reading gather_history(const std::string& path, history_results& results)
{
    gatherer gathering(results);
    history_reading reading = read_history(path, [&gathering](const history_row& row) { gathering.add(row); });
    gathering.finish();
    return reading;
}

std::vector<std::string> help_reasons(const pupil_progress& pupil, std::int64_t newest_utc, language words)
{
    std::vector<std::string> reasons;
    auto add = [&reasons](std::string reason) { reasons.push_back(std::move(reason)); };
    if (pupil.latest_score < help_below_score)
        add(text_of(label::reason_below_pass, words,
                    {std::to_string(pupil.latest_score), std::to_string(help_below_score)}));
    if (pupil.best_score - pupil.latest_score >= help_below_best)
        add(text_of(label::reason_below_best, words,
                    {std::to_string(pupil.best_score - pupil.latest_score), std::to_string(pupil.best_score)}));
    constexpr std::int64_t seconds_a_day = 86400;
    const std::int64_t days = (newest_utc - pupil.latest_utc) / seconds_a_day;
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
    return std::to_string((fact.missed * 200 + fact.asked) / (fact.asked * 2)) + "%";
}

std::string mean_seconds(const fact_tally& fact)
{
    return one_decimal(fact.tenths, 10 * static_cast<std::int64_t>(fact.asked));
}

std::string week_mean(const week_tally& week)
{
    return one_decimal(week.total, static_cast<std::int64_t>(week.tests));
}

void history_sections::gather()
{
    if (!path_.empty())
        reading_ = gather_history(path_, results_);
}

void history_sections::write_text(std::string& utf8, language words, std::size_t room) const
{
    if (!path_.empty() && reading_.ok)
        write_history_text(utf8, results_, path_, words, room);
}

void history_sections::write_html(std::string& page, language words) const
{
    if (!path_.empty() && reading_.ok)
        write_history_html(page, results_, path_, words);
}

std::optional<std::pair<std::int64_t, std::int64_t>> history_sections::period() const
{
    if (path_.empty() || !reading_.ok || results_.pupils.empty())
        return std::nullopt;
    std::pair<std::int64_t, std::int64_t> days{results_.pupils.front().first_day, results_.pupils.front().latest_day};
    for (const pupil_progress& pupil : results_.pupils) {
        days.first = std::min(days.first, pupil.first_day);
        days.second = std::max(days.second, pupil.latest_day);
    }
    return days;
}

int history_sections::finish() const
{
    if (path_.empty())
        return 0;
    if (!reading_.ok) {
        std::fprintf(stderr, "sumdrill: %s: %s\n", visible(path_).c_str(), reading_.failure.c_str());
        return 1;
    }
    note_left_out(path_, reading_);
    return 0;
}
