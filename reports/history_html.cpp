#include "reports/history_report.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "reports/report_parts.h"
#include "history/history_time.h"

namespace {

std::string number_cell(const std::string& text)
{
    return "<td class=\"n\">" + text + "</td>";
}

std::string text_cell(const std::string& text)
{
    return "<td>" + escaped(text) + "</td>";
}

// A table's head: a name that starts with '#' heads a column of figures.
std::string table_start(std::initializer_list<const char*> names)
{
    std::string head = "<table class=\"students\">\n<thead><tr>";
    for (std::string_view name : names)
        head += name.front() == '#' ? "<th class=\"n\">" + std::string(name.substr(1)) + "</th>"
                                    : "<th>" + std::string(name) + "</th>";
    return head + "</tr></thead>\n<tbody>\n";
}

constexpr std::string_view table_end = "</tbody>\n</table>\n";

void write_progress(std::string& page, const history_results& results)
{
    page += "<h2>Progress</h2>\n";
    page += table_start({"#Number", "#Tests", "#First score", "#Latest score", "#Change", "First", "Latest",
                         "First word", "Second word"});
    for (const pupil_progress& pupil : results.pupils) {
        const int change = pupil.latest_score - pupil.first_score;
        page += "<tr>" + number_cell(std::to_string(pupil.number)) + number_cell(std::to_string(pupil.tests))
                + number_cell(std::to_string(pupil.first_score)) + number_cell(std::to_string(pupil.latest_score))
                + number_cell((change > 0 ? "+" : "") + std::to_string(change)) + text_cell(date_of(pupil.first_day))
                + text_cell(date_of(pupil.latest_day)) + word_cell(shown_word(pupil.first_word)) + word_cell(shown_word(pupil.second_word))
                + "</tr>\n";
    }
    page += table_end;
}

void write_most_missed(std::string& page, const history_results& results)
{
    page += "<h2>Most missed</h2>\n";
    if (results.most_missed.empty()) {
        page += "<p>None: every fact asked was right at the first try.</p>\n";
        return;
    }
    page += table_start({"Fact", "#Asked", "#Missed", "#Mean seconds"});
    for (const fact_tally& fact : results.most_missed)
        page += "<tr>" + text_cell(fact_text(fact)) + number_cell(std::to_string(fact.asked))
                + number_cell(share_missed(fact)) + number_cell(mean_seconds(fact)) + "</tr>\n";
    page += table_end;
}

void write_needs_help(std::string& page, const history_results& results)
{
    page += "<h2>Needs help</h2>\n";
    std::string rows;
    for (const pupil_progress& pupil : results.pupils)
        if (std::string reasons = help_reasons(pupil, results.newest_utc); !reasons.empty())
            rows += "<tr>" + number_cell(std::to_string(pupil.number)) + word_cell(shown_word(pupil.first_word))
                    + word_cell(shown_word(pupil.second_word)) + text_cell(reasons) + "</tr>\n";
    if (rows.empty()) {
        page += "<p>None.</p>\n";
        return;
    }
    page += table_start({"#Number", "First word", "Second word", "Reason"}) + rows;
    page += table_end;
}

// The chart's drawing, in the units of its viewBox: the mean score of each
// week with tests, from 0 at the bottom to 100 at the top, each week at
// its place in time, so that weeks without tests show as gaps in x.
constexpr int chart_width = 640;
constexpr int chart_height = 260;
constexpr int plot_left = 40;
constexpr int plot_right = 620;
constexpr int plot_top = 20;
constexpr int plot_bottom = 220;
constexpr std::size_t labels_at_most = 8;

void write_chart(std::string& page, const history_results& results)
{
    const std::size_t count = results.weeks.size();
    const std::int64_t first = results.weeks.front().monday;
    const std::int64_t span = results.weeks.back().monday - first;
    auto x_of = [&](std::size_t i) {
        return span == 0 ? (plot_left + plot_right) / 2
                         : plot_left + static_cast<int>((results.weeks[i].monday - first) * (plot_right - plot_left) / span);
    };
    auto y_of = [](double score) {
        const double clamped = std::clamp(score, 0.0, 100.0);
        return plot_bottom - static_cast<int>(std::lround(clamped * (plot_bottom - plot_top) / 100.0));
    };
    page += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(chart_width) + " "
            + std::to_string(chart_height) + "\" role=\"img\" aria-label=\"Mean score by week\">\n";
    for (int score : {0, 50, 100})
        page += "<text x=\"" + std::to_string(plot_left - 6) + "\" y=\"" + std::to_string(y_of(score) + 4)
                + "\" text-anchor=\"end\">" + std::to_string(score) + "</text>\n";
    page += "<line class=\"axis\" x1=\"" + std::to_string(plot_left) + "\" y1=\"" + std::to_string(plot_bottom)
            + "\" x2=\"" + std::to_string(plot_right) + "\" y2=\"" + std::to_string(plot_bottom) + "\"/>\n";
    std::string points;
    for (std::size_t i = 0; i < count; ++i) {
        const week_tally& week = results.weeks[i];
        const double mean = static_cast<double>(week.total) / static_cast<double>(week.tests);
        points += (i == 0 ? "" : " ") + std::to_string(x_of(i)) + "," + std::to_string(y_of(mean));
    }
    page += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"#2f6fb0\" stroke-width=\"2\"/>\n";
    const std::size_t label_step = (count + labels_at_most - 1) / labels_at_most;
    for (std::size_t i = 0; i < count; ++i) {
        const week_tally& week = results.weeks[i];
        const std::string label = escaped(iso_week_of(week.monday));
        const double mean = static_cast<double>(week.total) / static_cast<double>(week.tests);
        page += "<circle class=\"bar\" cx=\"" + std::to_string(x_of(i)) + "\" cy=\"" + std::to_string(y_of(mean))
                + "\" r=\"3\"><title>" + label + ": " + week_mean(week) + "</title></circle>\n";
        if (i % label_step == 0)
            page += "<text x=\"" + std::to_string(x_of(i)) + "\" y=\"" + std::to_string(plot_bottom + 18)
                    + "\" text-anchor=\"middle\">" + label + "</text>\n";
    }
    page += "</svg>\n";
}

void write_by_week(std::string& page, const history_results& results)
{
    page += "<h2>By week</h2>\n";
    write_chart(page, results);
    page += table_start({"Week", "#Tests", "#Mean score"});
    for (const week_tally& week : results.weeks)
        page += "<tr>" + text_cell(iso_week_of(week.monday)) + number_cell(std::to_string(week.tests))
                + number_cell(week_mean(week)) + "</tr>\n";
    page += table_end;
}

} // namespace

void write_history_html(std::string& page, const history_results& results, const std::string& path)
{
    page += "<p class=\"file\">History file: " + escaped(shown_word(path)) + "</p>\n";
    if (results.tests == 0) {
        page += "<p>No tests in the history.</p>\n";
        return;
    }
    write_progress(page, results);
    write_most_missed(page, results);
    write_needs_help(page, results);
    write_by_week(page, results);
}
