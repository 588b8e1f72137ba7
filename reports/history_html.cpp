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

// A column's name in the teacher's language, and whether it heads figures.
struct column {
    label name;
    bool figures = false;
};

// A column's heading: "First score".
std::string heading_of(label name, language words)
{
    std::string text = escaped(text_of(name, words));
    if (words == language::english && !text.empty())
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string table_start(language words, std::initializer_list<column> columns)
{
    std::string head = "<table class=\"students\">\n<thead><tr>";
    for (const column& each : columns)
        head += (each.figures ? "<th scope=\"col\" class=\"n\">" : "<th scope=\"col\">") + heading_of(each.name, words)
                + "</th>";
    return head + "</tr></thead>\n<tbody>\n";
}

std::string section_heading(label name, language words)
{
    return "<h2>" + escaped(text_of(name, words)) + "</h2>\n";
}

constexpr std::string_view table_end = "</tbody>\n</table>\n";

void write_progress(std::string& page, const history_results& results, language words)
{
    page += section_heading(label::progress, words);
    page += table_start(words, {{label::number, true}, {label::tests_column, true}, {label::first_score, true},
                                {label::latest_score, true}, {label::change, true}, {label::first_day},
                                {label::latest_day}, {label::first_word}, {label::second_word}});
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

void write_most_missed(std::string& page, const history_results& results, language words)
{
    page += section_heading(label::most_missed, words);
    if (results.most_missed.empty()) {
        page += "<p>" + escaped(text_of(label::none_missed, words)) + "</p>\n";
        return;
    }
    page += table_start(words, {{label::fact}, {label::asked, true}, {label::missed, true}, {label::mean_seconds, true}});
    for (const fact_tally& fact : results.most_missed)
        page += "<tr>" + text_cell(fact_text(fact)) + number_cell(std::to_string(fact.asked))
                + number_cell(share_missed(fact)) + number_cell(mean_seconds(fact)) + "</tr>\n";
    page += table_end;
}

void write_needs_help(std::string& page, const history_results& results, language words)
{
    page += section_heading(label::needs_help, words);
    std::string rows;
    for (const pupil_progress& pupil : results.pupils)
        if (const std::vector<std::string> reasons = help_reasons(pupil, results.newest_day, words); !reasons.empty()) {
            std::string joined;
            for (const std::string& reason : reasons)
                joined += (joined.empty() ? "" : text_of(label::reason_separator, words)) + reason;
            rows += "<tr>" + number_cell(std::to_string(pupil.number)) + word_cell(shown_word(pupil.first_word))
                    + word_cell(shown_word(pupil.second_word)) + text_cell(joined) + "</tr>\n";
        }
    if (rows.empty()) {
        page += "<p>" + escaped(text_of(label::none, words)) + "</p>\n";
        return;
    }
    page += table_start(words, {{label::number, true}, {label::first_word}, {label::second_word}, {label::reason}}) + rows;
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

void write_chart(std::string& page, const history_results& results, language words)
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
            + std::to_string(chart_height) + "\" role=\"img\" aria-label=\""
            + escaped(text_of(label::week_chart, words)) + "\">\n";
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

void write_by_week(std::string& page, const history_results& results, language words)
{
    page += section_heading(label::by_week, words);
    write_chart(page, results, words);
    page += table_start(words, {{label::week}, {label::tests_column, true}, {label::mean_score_column, true}});
    for (const week_tally& week : results.weeks)
        page += "<tr>" + text_cell(iso_week_of(week.monday)) + number_cell(std::to_string(week.tests))
                + number_cell(week_mean(week)) + "</tr>\n";
    page += table_end;
}

} // namespace

void write_history_html(std::string& page, const history_results& results, const std::string& path, language words)
{
    page += "<p class=\"file\">" + escaped(text_of(label::history_file, words) + text_of(label::colon, words))
            + escaped(shown_word(path)) + "</p>\n";
    if (results.tests == 0) {
        page += "<p>" + escaped(text_of(label::no_history_tests, words)) + "</p>\n";
        return;
    }
    write_progress(page, results, words);
    write_most_missed(page, results, words);
    write_needs_help(page, results, words);
    write_by_week(page, results, words);
}
