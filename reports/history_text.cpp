#include "reports/history_report.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_parts.h"
#include "history/history_time.h"
#include "console/words.h"

namespace {

// A table of cells, two spaces before each, each column aligned as
// `sides` has it, 'r' (right) or 'l' (left); the last is not padded.
void put_table(std::string& out, const std::vector<std::vector<std::string>>& rows, std::string_view sides)
{
    std::vector<std::size_t> widths(rows.front().size());
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], display_width(row[i]));
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string pad(widths[i] - display_width(row[i]), ' ');
            const bool last = i + 1 == row.size();
            line += "  " + (sides[i] == 'r' ? pad + row[i] : row[i] + (last ? "" : pad));
        }
        out += line + '\n';
    }
}

std::string change_of(int from, int to)
{
    return (to > from ? "+" : "") + std::to_string(to - from);
}

void write_progress(std::string& out, const history_results& results)
{
    std::vector<std::vector<std::string>> rows = {
        {"number", "tests", "first score", "latest score", "change", "first", "latest", "first word", "second word"}};
    std::ranges::transform(results.pupils, std::back_inserter(rows), [](const pupil_progress& pupil) {
        return std::vector<std::string>{std::to_string(pupil.number), std::to_string(pupil.tests),
                                        std::to_string(pupil.first_score), std::to_string(pupil.latest_score),
                                        change_of(pupil.first_score, pupil.latest_score), date_of(pupil.first_day),
                                        date_of(pupil.latest_day), text_word(pupil.first_word),
                                        text_word(pupil.second_word)};
    });
    out += "\nProgress:\n";
    put_table(out, rows, "rrrrrllll");
}

void write_most_missed(std::string& out, const history_results& results)
{
    out += "\nMost missed:\n";
    if (results.most_missed.empty()) {
        out += "  None: every fact asked was right at the first try.\n";
        return;
    }
    std::vector<std::vector<std::string>> rows = {{"fact", "asked", "missed", "mean seconds"}};
    std::ranges::transform(results.most_missed, std::back_inserter(rows), [](const fact_tally& fact) {
        return std::vector<std::string>{fact_text(fact), std::to_string(fact.asked), share_missed(fact),
                                        mean_seconds(fact)};
    });
    put_table(out, rows, "lrrr");
}

void write_needs_help(std::string& out, const history_results& results)
{
    out += "\nNeeds help:\n";
    std::vector<std::vector<std::string>> rows = {{"number", "first word", "second word", "reason"}};
    for (const pupil_progress& pupil : results.pupils)
        if (std::string reasons = help_reasons(pupil, results.newest_utc); !reasons.empty())
            rows.push_back({std::to_string(pupil.number), text_word(pupil.first_word), text_word(pupil.second_word),
                            reasons});
    if (rows.size() == 1) {
        out += "  None.\n";
        return;
    }
    put_table(out, rows, "rlll");
}

void write_by_week(std::string& out, const history_results& results)
{
    std::vector<std::vector<std::string>> rows = {{"week", "tests", "mean score"}};
    std::ranges::transform(results.weeks, std::back_inserter(rows), [](const week_tally& week) {
        return std::vector<std::string>{iso_week_of(week.monday), std::to_string(week.tests), week_mean(week)};
    });
    out += "\nBy week:\n";
    put_table(out, rows, "lrr");
}

} // namespace

void write_history_text(std::string& utf8, const history_results& results, const std::string& path)
{
    utf8 += "\nHistory file: " + text_word(path) + "\n";
    if (results.tests == 0) {
        utf8 += "No tests in the history.\n";
        return;
    }
    write_progress(utf8, results);
    write_most_missed(utf8, results);
    write_needs_help(utf8, results);
    write_by_week(utf8, results);
}
