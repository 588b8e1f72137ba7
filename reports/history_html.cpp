/*
 * Writes the history report's sections as HTML, appended one after another to a single page
 * string, from results that were worked out beforehand. Most sections open a table with
 * table_start, add a row for each pupil, fact, kind or week, and close it with table_end. Where
 * there may be nothing to show, the rows or facts are gathered first, and a sentence takes the
 * table's place if there are none. A history without tests ends the report after its line of
 * files, which the chart depends on, as it needs at least one week.
 */
#include "reports/history_report.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "reports/fact_map.h"
#include "reports/report_parts.h"
#include "history/history_time.h"

namespace {

// Escapes the text itself, so callers must hand it over plain, or it would be escaped twice.
std::string text_cell(const std::string& text)
{
    return "<td>" + escaped(text) + "</td>";
}

// A column's name in the teacher's language, and whether it heads figures.
struct column {
    label name{};
    bool figures = false;
};

// A column's heading: "First score".
std::string heading_of(label name, language words)
{
    // Only English headings are raised to a capital, by shifting the first byte from a-z to A-Z.
    // An English label used as a heading must therefore begin with a lower-case ASCII letter.
    std::string text = escaped(text_of(name, words));
    if (words == language::english && !text.empty())
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// Leaves the table body open: the caller adds its rows, with cells in the order of `columns`, and
// then table_end. An empty style adds no attribute.
std::string table_start(language words, std::initializer_list<column> columns, std::string_view style = {})
{
    std::string head = "<table class=\"students\"" + (style.empty() ? "" : " style=\"" + std::string(style) + "\"")
                       + ">\n<thead><tr>";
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
        // The sign is always shown for a gain: 72 then 85 gives "+13", 85 then 72 gives "-13", and
        // no change a bare "0".
        const int change = pupil.latest_score - pupil.first_score;
        page += "<tr>" + number_cell(std::to_string(pupil.number)) + number_cell(std::to_string(pupil.tests))
                + number_cell(std::to_string(pupil.first_score)) + number_cell(std::to_string(pupil.latest_score))
                + number_cell((change > 0 ? "+" : "") + std::to_string(change)) + text_cell(date_of(pupil.first_day))
                + text_cell(date_of(pupil.latest_day)) + word_cell(shown_word(pupil.first_word)) + word_cell(shown_word(pupil.second_word))
                + "</tr>\n";
    }
    page += table_end;
}

// A kind without answers has neither a share nor a median time, so a dash stands for both;
// otherwise the two figures share one cell.
std::string kind_cell(const kind_figures& kind)
{
    return number_cell(kind.answers == 0 ? "-"
                                         : share_of(kind.right_at_once, kind.answers) + " "
                                               + seconds_of(kind.median_tenths));
}

// Nine columns, four of them of two figures: in the tables' own size a
// long number and name take it past a window of 900 pixels.
constexpr std::string_view mastery_style = "font-size: 0.8em;";

void write_mastery(std::string& page, const history_results& results, language words)
{
    page += section_heading(label::mastery, words) + "<p>" + escaped(text_of(label::kind_cells, words)) + "</p>\n";
    // The headings fix the order of the cells below: three states, then the kinds in the order in
    // which pupil.kinds holds them.
    page += table_start(words, {{label::number, true}, {label::first_word}, {label::mastered, true}, {label::fluent, true},
                                {label::learning, true}, {label::short_addition, true}, {label::short_carrying, true},
                                {label::short_subtraction, true}, {label::short_borrowing, true}},
                        mastery_style);
    for (const pupil_summary& pupil : results.mastery.pupils) {
        page += "<tr>" + number_cell(std::to_string(pupil.number)) + word_cell(shown_word(pupil.first_word));
        // Listed by hand because the columns run from mastered down to learning; new facts have no
        // column.
        for (fact_state state : {fact_state::mastered, fact_state::fluent, fact_state::learning})
            page += number_cell(std::to_string(pupil.states[static_cast<int>(state)]));
        for (const kind_figures& kind : pupil.kinds)
            page += kind_cell(kind);
        page += "</tr>\n";
    }
    page += table_end;
}

void write_missed_facts(std::string& page, const history_results& results, language words)
{
    page += "<p>" + escaped(text_of(label::missed_facts, words)) + "</p>\n";
    // Filled by the call below; above 0, it adds a closing sentence with that number under the
    // table.
    std::size_t more = 0;
    const std::vector<missed_fact> facts = most_missed_facts(results.mastery, more);
    // An empty list has two possible reasons, which nothing_missed tells apart, and each has its
    // own sentence.
    if (facts.empty()) {
        page += "<p>" + escaped(text_of(nothing_missed(results.mastery) ? label::none_missed : label::no_missed_facts, words))
                + "</p>\n";
        return;
    }
    page += table_start(words, {{label::place, true}, {label::fact}, {label::not_mastered_by, true}, {label::answers, true}});
    for (const missed_fact& each : facts)
        page += "<tr>" + number_cell(std::to_string(each.rank)) + text_cell(fact_text(fact_at(each.fact)))
                + number_cell(std::to_string(each.not_mastered))
                + number_cell(std::to_string(results.mastery.facts[static_cast<std::size_t>(each.fact)].answers))
                + "</tr>\n";
    page += table_end;
    if (more > 0)
        page += "<p>" + escaped(text_of(label::more_tied, words, {std::to_string(more)})) + "</p>\n";
}

void write_most_missed(std::string& page, const history_results& results, language words)
{
    page += section_heading(label::most_missed, words) + "<p>" + escaped(text_of(label::missed_kinds, words)) + "</p>\n";
    page += table_start(words, {{label::kind}, {label::answers, true}, {label::right_at_once, true},
                                {label::median_seconds, true}});
    for (int kind = 0; kind < kind_count; ++kind) {
        // The class's tally holds the answer times themselves, so the median is worked out here,
        // unlike a pupil's kind_figures, which bring theirs ready.
        const kind_tally& tally = results.mastery.kinds[kind];
        page += "<tr>" + text_cell(kind_name(static_cast<fact_kind>(kind), words))
                + number_cell(std::to_string(tally.answers)) + number_cell(share_of(tally.right_at_once, tally.answers))
                + number_cell(seconds_of(median_tenths(tally.times))) + "</tr>\n";
    }
    page += table_end;
    write_missed_facts(page, results, words);
}

void write_needs_help(std::string& page, const history_results& results, language words)
{
    page += section_heading(label::needs_help, words);
    // Gathered before the table is opened, so that a class in which no pupil has a reason gets a
    // sentence and not a table with headings alone.
    std::string rows;
    for (const pupil_summary& pupil : results.mastery.pupils) {
        const std::vector<std::string> reasons = help_reasons(pupil, results, words);
        if (reasons.empty())
            continue;
        // Joined as plain text and escaped once as a whole when the row is written, separators
        // included.
        std::string joined;
        for (const std::string& reason : reasons)
            joined += (joined.empty() ? "" : text_of(label::reason_separator, words)) + reason;
        rows += "<tr>" + number_cell(std::to_string(pupil.number)) + word_cell(shown_word(pupil.first_word))
                + word_cell(shown_word(pupil.second_word)) + "<td class=\"reason\">" + escaped(joined) + "</td></tr>\n";
    }
    if (rows.empty()) {
        page += "<p>" + escaped(text_of(label::none, words)) + "</p>\n";
        return;
    }
    page += table_start(words, {{label::number, true}, {label::first_word}, {label::second_word}, {label::reason}}) + rows;
    page += table_end;
}

void write_practice(std::string& page, const history_results& results, language words)
{
    page += section_heading(label::practice, words);
    std::string rows;
    // Pupils who never practised are left out. The cells for before and after give the share right
    // and, behind the slash, the number of answers it rests on, since a share of very few says
    // little.
    for (const pupil_summary& pupil : results.mastery.pupils)
        if (pupil.practices > 0)
            rows += "<tr>" + number_cell(std::to_string(pupil.number)) + word_cell(shown_word(pupil.first_word))
                    + number_cell(std::to_string(pupil.practices)) + number_cell(std::to_string(pupil.practice_questions))
                    + number_cell(share_of(pupil.right_before, pupil.before) + " / " + std::to_string(pupil.before))
                    + number_cell(share_of(pupil.right_after, pupil.after) + " / " + std::to_string(pupil.after))
                    + "</tr>\n";
    if (rows.empty()) {
        page += "<p>" + escaped(text_of(label::no_practice, words)) + "</p>\n";
        return;
    }
    page += "<p>" + escaped(text_of(label::practice_cells, words)) + "</p>\n";
    page += table_start(words, {{label::number, true}, {label::first_word}, {label::practices, true},
                                {label::questions, true}, {label::before_practice, true}, {label::after_practice, true}})
            + rows + std::string(table_end);
}

// The chart's drawing, in the units of its viewBox: the mean score of each
// week with tests, each week at its place in time, so that weeks without
// tests show as gaps in x, and half a week's label of room at either end.
constexpr int plot_left = 64;
// With plot_left at 64 this gives 520 units for the time between the first week and the last.
constexpr int plot_right = 584;
constexpr int plot_top = 20;
constexpr std::size_t labels_at_most = 8;

// The scores the chart's height spans: from the ten at or below the
// lowest week's mean to the ten at or above the highest, at least ten
// apart, with a mark every `step`.
struct score_span {
    int low;
    int high;
    int step;
};

// The week must have at least one test. The division is done in floating point so that a point
// sits at the mean's true height: 145 over 2 tests is 72.5.
double mean_of(const week_tally& week)
{
    return static_cast<double>(week.total) / static_cast<double>(week.tests);
}

score_span span_of(const std::vector<week_tally>& weeks)
{
    // The two start at the opposite ends, so that the first week replaces both. Means outside 0 to
    // 100 count as the nearer end, which keeps the scale within those scores.
    double lowest = 100;
    double highest = 0;
    for (const week_tally& week : weeks) {
        lowest = std::min(lowest, std::clamp(mean_of(week), 0.0, 100.0));
        highest = std::max(highest, std::clamp(mean_of(week), 0.0, 100.0));
    }
    // Means from 62.5 to 78 give 60 to 80: 6.25 is rounded down to 6 and 7.8 up to 8, each then
    // times ten.
    score_span span{static_cast<int>(std::floor(lowest / 10)) * 10, static_cast<int>(std::ceil(highest / 10)) * 10, 10};
    // Both ends meet when each mean lies on the same multiple of ten. 70 alone then becomes 70 to
    // 80, while 100 has no room above and becomes 90 to 100. Without this, y_of in write_chart
    // would divide by zero.
    if (span.high == span.low && span.high < 100)
        span.high += 10;
    else if (span.high == span.low)
        span.low -= 10;
    const int range = span.high - span.low;
    // Keeps the marks few whatever the range: 20 points get a mark every 5, 50 points every 10,
    // and 100 points every 20.
    span.step = range <= 20 ? 5 : range <= 50 ? 10 : 20;
    return span;
}

// Puts `text` in as it is, so a caller must escape it first. An empty `kind` leaves out the class
// attribute.
std::string svg_text(int x, int y, const char* anchor, const std::string& text, const char* kind = "")
{
    return "<text" + std::string(*kind != '\0' ? " class=\"" + std::string(kind) + "\"" : "") + " x=\"" + std::to_string(x)
           + "\" y=\"" + std::to_string(y) + "\" text-anchor=\"" + anchor + "\">" + text + "</text>\n";
}

// The scale: a mark and its score at each step, and what it measures.
void write_scale(std::string& page, const score_span& span, auto y_of, language words)
{
    for (int score = span.low; score <= span.high; score += span.step) {
        // The baseline is set 4 units below the grid line, so that the figure's middle is about
        // level with the line.
        page += svg_text(plot_left - 6, y_of(score) + 4, "end", std::to_string(score), "tick");
        page += "<line class=\"grid\" x1=\"" + std::to_string(plot_left) + "\" y1=\"" + std::to_string(y_of(score))
                + "\" x2=\"" + std::to_string(plot_right) + "\" y2=\"" + std::to_string(y_of(score)) + "\"/>\n";
    }
    // The label is turned about its own anchor point, so that it reads upwards but stays beside
    // the middle of the axis.
    const int middle = (plot_top + plot_bottom) / 2;
    page += "<text class=\"scale\" x=\"16\" y=\"" + std::to_string(middle) + "\" text-anchor=\"middle\" transform=\"rotate(-90 16 "
            + std::to_string(middle) + ")\">" + escaped(text_of(label::score_axis, words)) + "</text>\n";
    page += "<line class=\"axis\" x1=\"" + std::to_string(plot_left) + "\" y1=\"" + std::to_string(plot_top) + "\" x2=\""
            + std::to_string(plot_left) + "\" y2=\"" + std::to_string(plot_bottom) + "\"/>\n";
    page += "<line class=\"axis\" x1=\"" + std::to_string(plot_left) + "\" y1=\"" + std::to_string(plot_bottom)
            + "\" x2=\"" + std::to_string(plot_right) + "\" y2=\"" + std::to_string(plot_bottom) + "\"/>\n";
}

void write_chart(std::string& page, const history_results& results, language words)
{
    // The weeks must not be empty, as the first and last are read at once, and must be in order of
    // time, so that every x falls within the plot.
    const std::size_t count = results.weeks.size();
    const std::int64_t first = results.weeks.front().monday;
    const std::int64_t days = results.weeks.back().monday - first;
    // Places a week by its days since the first one. For weeks at days 0, 7 and 28 that is 64, 64
    // + 7 * 520 / 28 = 194, and 584. A single week has no span of days to divide by, and goes to
    // the middle at 324.
    auto x_of = [&](std::size_t i) {
        return days == 0 ? (plot_left + plot_right) / 2
                         : plot_left + static_cast<int>((results.weeks[i].monday - first) * (plot_right - plot_left) / days);
    };
    const score_span span = span_of(results.weeks);
    // SVG counts y downwards, so the height is taken off the bottom: with a scale of 60 to 80, a
    // mean of 70 lands halfway up. The clamp holds a mean outside the scale at its edge, as
    // span_of clamps means before it picks the scale.
    auto y_of = [&span](double score) {
        const double clamped = std::clamp(score, static_cast<double>(span.low), static_cast<double>(span.high));
        return plot_bottom
               - static_cast<int>(std::lround((clamped - span.low) * (plot_bottom - plot_top) / (span.high - span.low)));
    };
    page += chart_start(escaped(text_of(label::week_chart, words)));
    write_scale(page, span, y_of, words);
    std::string points;
    for (std::size_t i = 0; i < count; ++i)
        points += (i == 0 ? "" : " ") + std::to_string(x_of(i)) + "," + std::to_string(y_of(mean_of(results.weeks[i])));
    page += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"#2f6fb0\" stroke-width=\"2\"/>\n";
    // Rounded up, so that there are never more than labels_at_most labels: 8 weeks give 15 / 8 = 1
    // and a label each, 9 weeks give 2 and five labels, and 20 weeks give 3 and seven labels.
    const std::size_t label_step = (count + labels_at_most - 1) / labels_at_most;
    for (std::size_t i = 0; i < count; ++i) {
        const week_tally& week = results.weeks[i];
        // Escaped once here for both of its uses, the point's title and the text below the axis,
        // as svg_text doesn't escape.
        const std::string label = escaped(iso_week_of(week.monday));
        page += "<circle class=\"bar\" cx=\"" + std::to_string(x_of(i)) + "\" cy=\"" + std::to_string(y_of(mean_of(week)))
                + "\" r=\"3\"><title>" + label + ": " + week_mean(week) + "</title></circle>\n";
        // Weeks without a label keep their point, and its title still names the week.
        if (i % label_step == 0)
            page += svg_text(x_of(i), plot_bottom + 18, "middle", label);
    }
    page += "</svg>\n";
}

void write_by_week(std::string& page, const history_results& results, language words)
{
    page += section_heading(label::by_week, words);
    write_chart(page, results, words);
    // Repeats the chart's weeks as figures, since the chart shows the means only as heights and
    // names only some of its weeks.
    page += table_start(words, {{label::week}, {label::tests_column, true}, {label::mean_score_column, true}});
    for (const week_tally& week : results.weeks)
        page += "<tr>" + text_cell(iso_week_of(week.monday)) + number_cell(std::to_string(week.tests))
                + number_cell(week_mean(week)) + "</tr>\n";
    page += table_end;
}

} // namespace

void write_history_html(std::string& page, const history_results& results, std::span<const std::string> paths,
                        language words)
{
    page += "<p class=\"file\">" + escaped(history_files_line(paths, words, shown_word)) + "</p>\n";
    // Must stay ahead of the sections, as write_chart reads the first and last week without asking
    // whether there are any.
    if (results.tests == 0) {
        page += "<p>" + escaped(text_of(label::no_history_tests, words)) + "</p>\n";
        return;
    }
    write_progress(page, results, words);
    write_mastery(page, results, words);
    write_most_missed(page, results, words);
    write_class_fact_map(page, results.mastery, words);
    write_needs_help(page, results, words);
    write_practice(page, results, words);
    write_by_week(page, results, words);
}
