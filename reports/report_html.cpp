#include "reports/report_parts.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "records/record_file.h"

namespace {

// The page is for the screen and for A4 paper alike; it needs nothing
// but itself: no script, no file or font from elsewhere.
constexpr std::string_view page_start = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Class report</title>
<style>
body { font-family: sans-serif; color: #1a1a1a; background: #fff; margin: 2em auto; max-width: 48em; padding: 0 1em; line-height: 1.4; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #999; }
.file { color: #555; margin-top: 0; }
table { border-collapse: collapse; }
th, td { padding: 0.25em 0.8em; border-bottom: 1px solid #ddd; text-align: left; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
.figures th { font-weight: normal; color: #444; }
.outside { color: #a00000; }
.students { width: 100%; }
.students thead th { border-bottom: 2px solid #666; }
.students td.w { overflow-wrap: anywhere; }
svg { width: 100%; max-width: 40em; height: auto; display: block; }
svg .bar { fill: #2f6fb0; }
svg text { font-family: sans-serif; font-size: 12px; fill: #1a1a1a; }
svg .axis { stroke: #666; stroke-width: 1; }
@page { size: A4; margin: 15mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 10pt; }
  h2 { break-after: avoid; }
  svg { max-width: 150mm; break-inside: avoid; }
  svg .bar { fill: #2f6fb0; print-color-adjust: exact; -webkit-print-color-adjust: exact; }
  .students thead { display: table-header-group; }
  .students tr { break-inside: avoid; }
}
</style>
</head>
<body>
)";

constexpr std::string_view page_end = "</body>\n</html>\n";

std::string cell(const std::string& text)
{
    return "<td class=\"n\">" + text + "</td>";
}

// The pupils' words are most often Chinese, which tells the browser which
// glyphs to draw them with.
std::string word_cell(const std::string& text)
{
    return "<td class=\"w\" lang=\"zh\">" + text + "</td>";
}

void write_figures(std::string& page, const class_results& results)
{
    page += "<table class=\"figures\">\n";
    auto row = [&page](const char* name, const std::string& value) {
        page += "<tr><th>" + std::string(name) + "</th>" + cell(value) + "</tr>\n";
    };
    row("Tests", std::to_string(results.tests));
    row("Students", std::to_string(results.students.size()));
    const score_figures figures = figures_of(results);
    if (figures.count != 0) {
        row("Lowest score", std::to_string(figures.lowest));
        row("Median score", figure(figures.median));
        row("Mean score", figure(figures.mean));
        row("Highest score", std::to_string(figures.highest));
    }
    page += "</table>\n";
    if (results.outside != 0)
        page += "<p class=\"outside\">Scores outside 0&ndash;100: " + std::to_string(results.outside)
                + " (left out of the figures, ranks and chart)</p>\n";
}

void write_ranks(std::string& page, const class_results& results)
{
    const auto counts = ranks_of(results);
    page += "<h2>Ranks</h2>\n<table class=\"ranks\">\n";
    for (std::size_t i = 0; i < counts.size(); ++i)
        page += "<tr><th>" + std::string(ranks[i].word) + "</th>" + cell(std::to_string(counts[i])) + "</tr>\n";
    page += "</table>\n";
}

// The chart's drawing, in the units of its viewBox.
constexpr int chart_width = 640;
constexpr int chart_height = 260;
constexpr int plot_left = 20;
constexpr int plot_top = 24;
constexpr int plot_bottom = 220;
constexpr int slot = (chart_width - 2 * plot_left) / band_count;
constexpr int bar_width = slot * 3 / 4;

void write_chart(std::string& page, const class_results& results)
{
    const auto bands = bands_of(results);
    std::uint64_t most = 1;
    for (const band& each : bands)
        most = std::max(most, each.tests);

    page += "<h2>Scores</h2>\n";
    page += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(chart_width) + " "
            + std::to_string(chart_height) + "\" role=\"img\" aria-label=\"Tests by band of scores\">\n";
    for (int i = 0; i < band_count; ++i) {
        const band& each = bands[i];
        const std::string label = each.from == each.to ? std::to_string(each.from)
                                                       : std::to_string(each.from) + "&ndash;" + std::to_string(each.to);
        const auto height = static_cast<int>(each.tests * (plot_bottom - plot_top) / most);
        const int x = plot_left + i * slot + (slot - bar_width) / 2;
        const int middle = x + bar_width / 2;
        page += "<rect class=\"bar\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(plot_bottom - height)
                + "\" width=\"" + std::to_string(bar_width) + "\" height=\"" + std::to_string(height) + "\"><title>"
                + label + ": " + std::to_string(each.tests) + "</title></rect>\n";
        page += "<text x=\"" + std::to_string(middle) + "\" y=\"" + std::to_string(plot_bottom - height - 6)
                + "\" text-anchor=\"middle\">" + std::to_string(each.tests) + "</text>\n";
        page += "<text x=\"" + std::to_string(middle) + "\" y=\"" + std::to_string(plot_bottom + 18)
                + "\" text-anchor=\"middle\">" + label + "</text>\n";
    }
    page += "<line class=\"axis\" x1=\"" + std::to_string(plot_left) + "\" y1=\"" + std::to_string(plot_bottom)
            + "\" x2=\"" + std::to_string(chart_width - plot_left) + "\" y2=\"" + std::to_string(plot_bottom)
            + "\"/>\n</svg>\n";
}

void write_students(std::string& page, const class_results& results)
{
    page += "<h2>Students</h2>\n<table class=\"students\">\n<thead><tr><th class=\"n\">Number</th>"
            "<th class=\"n\">Tests</th><th class=\"n\">Best</th><th class=\"n\">Latest</th><th class=\"n\">Mean</th>"
            "<th>First word</th><th>Second word</th></tr></thead>\n<tbody>\n";
    for (const student_results& student : results.students) {
        page += "<tr>" + cell(std::to_string(student.number)) + cell(std::to_string(student.tests))
                + cell(std::to_string(student.best)) + cell(std::to_string(student.latest))
                + cell(figure(mean_of(student))) + word_cell(escaped(shown_word(student.text1)))
                + word_cell(escaped(shown_word(student.text2))) + "</tr>\n";
        if (page.size() > 1 << 16) {
            std::fputs(page.c_str(), stdout);
            page.clear();
        }
    }
    page += "</tbody>\n</table>\n";
}

} // namespace

std::string escaped(std::string_view utf8)
{
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

void write_html_report(const class_results& results, const std::function<void(std::string& page)>& more)
{
    std::string page(page_start);
    page += "<h1>Class report</h1>\n<p class=\"file\">Record file: " + escaped(shown_word(record_file_path()))
            + "</p>\n";
    if (results.tests == 0) {
        page += "<p>No tests in the file.</p>\n";
    } else {
        write_figures(page, results);
        write_ranks(page, results);
        write_chart(page, results);
        write_students(page, results);
    }
    if (more)
        more(page);
    page += page_end;
    std::fputs(page.c_str(), stdout);
}
