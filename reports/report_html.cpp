/*
 * Writes the class report to standard output as one HTML page. The functions in page_sections run
 * in turn and append to one shared string, which is mostly held back until the end; the student
 * table is the exception, as it prints what has been gathered, then its rows directly, and leaves
 * the string empty for what follows. Stored words pass through shown_word for control characters
 * and are then escaped once, on their way into a cell or paragraph. The labels from page_text come
 * out escaped already.
 */
#include "reports/report_parts.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "console/words.h"
#include "history/history_time.h"
#include "reports/rows_in_order.h"
#include "reports/text_table.h"

namespace {

// Han characters, which tell the browser to draw a word with Chinese
// glyphs; any other word is drawn with the page's own.
bool has_han(std::string_view utf8)
{
    // One character in these ranges is enough: U+4E2D sets the flag, while kana such as U+3042 lie
    // outside them and don't.
    bool han = false;
    for_each_code_point(utf8, [&han](char32_t point) {
        han = han || (point >= 0x3400 && point <= 0x4dbf) || (point >= 0x4e00 && point <= 0x9fff)
              || (point >= 0xf900 && point <= 0xfaff) || (point >= 0x20000 && point <= 0x3134f);
    });
    return han;
}

// A word wider than this, in a terminal's columns, is shortened in its
// cell and given whole in the cell's title, so that a table fits.
constexpr std::size_t longest_cell_word = 12;

// The page is for the screen and for A4 paper alike; it needs nothing
// but itself: no script, no file or font from elsewhere.
constexpr std::string_view page_style = R"(<style>
body { font-family: sans-serif; color: #1a1a1a; background: #fff; margin: 2em auto; max-width: 48em; padding: 0 1em; line-height: 1.4; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #999; }
.file, .made { color: #555; margin-top: 0; }
table { border-collapse: collapse; }
th, td { padding: 0.25em 0.4em; border-bottom: 1px solid #ddd; text-align: left; vertical-align: bottom; }
td { white-space: nowrap; }
td.reason { white-space: normal; min-width: 12em; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
.figures th { font-weight: normal; color: #444; }
.outside, .warnings { color: #a00000; }
h2.part { font-size: 1.4em; border-bottom: 2px solid #333; }
td.mark { color: #a00000; font-weight: bold; padding-right: 0; }
.students { width: 100%; font-size: 0.9em; }
.students thead th { border-bottom: 2px solid #666; }
svg { width: 100%; max-width: 40em; height: auto; display: block; }
svg .bar { fill: #2f6fb0; }
svg text { font-family: sans-serif; font-size: 12px; fill: #1a1a1a; }
svg .axis { stroke: #666; stroke-width: 1; }
svg .grid { stroke: #e4e4e4; stroke-width: 1; }
.sr { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
@page { size: A4; margin: 15mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 9.5pt; }
  h2 { break-after: avoid; }
  svg { max-width: 150mm; break-inside: avoid; }
  svg .bar { fill: #2f6fb0; print-color-adjust: exact; -webkit-print-color-adjust: exact; }
  .students thead { display: table-header-group; }
  .students tr { break-inside: avoid; }
}
</style>
</head>
<body>
<main>
)";

// Closes the elements that page_style leaves open at its end.
constexpr std::string_view page_end = "</main>\n</body>\n</html>\n";

// The page's words in the teacher's language.
class page_text {
public:
    explicit page_text(language words) : words_(words) {}
    // The label is escaped after its values are filled in, so values are passed as plain text:
    // "A&B" becomes "A&amp;B", and a value escaped beforehand would be escaped twice. The result
    // fits in text and in a quoted attribute alike.
    std::string operator()(label which, std::initializer_list<std::string_view> values = {}) const
    {
        return escaped(text_of(which, words_, values));
    }
    // A column's heading: "Number".
    std::string heading(label which) const
    {
        std::string text = (*this)(which);
        // Only English is changed, by ASCII arithmetic: 'n' becomes 'N'. This needs a label that
        // starts with a small letter a to z; the first byte of a Chinese label is part of a longer
        // character and must stay.
        if (words_ == language::english && !text.empty())
            text[0] = static_cast<char>(text[0] - 'a' + 'A');
        return text;
    }

private:
    language words_;
};

void write_figures(std::string& page, const page_text& say, const class_results& results)
{
    page += "<table class=\"figures\">\n";
    auto row = [&](label name, const std::string& value) {
        page += "<tr><th scope=\"row\">" + say(name) + "</th>" + number_cell(value) + "</tr>\n";
    };
    row(label::tests, std::to_string(results.tests));
    row(label::students, std::to_string(results.students.size()));
    const score_figures figures = figures_of(results);
    // Without a counted score there is no lowest, median or highest, and the mean would divide by
    // zero, so these rows are left out.
    if (figures.count != 0) {
        row(label::lowest_score, std::to_string(figures.lowest));
        // `middles` is halved here, which keeps the half: 141 is shown as 70.5.
        row(label::median_score, one_decimal(figures.middles, 2));
        row(label::mean_score, one_decimal(figures.total, static_cast<std::int64_t>(figures.count)));
        row(label::highest_score, std::to_string(figures.highest));
    }
    page += "</table>\n";
    if (results.outside != 0)
        page += "<p class=\"outside\">" + say(label::outside) + say(label::colon) + std::to_string(results.outside)
                + say(label::outside_left_out) + "</p>\n";
}

void write_ranks(std::string& page, const page_text& say, const class_results& results)
{
    // ranks_of counts in the order of `ranks`, so the same index gives the word and its count. A
    // rank nobody reached still has its row, with 0.
    const auto counts = ranks_of(results);
    page += "<h2>" + say(label::ranks) + "</h2>\n<table class=\"ranks\">\n";
    for (std::size_t i = 0; i < counts.size(); ++i)
        page += "<tr><th scope=\"row\">" + std::string(ranks[i].word) + "</th>" + number_cell(std::to_string(counts[i]))
                + "</tr>\n";
    page += "</table>\n";
}

// The chart's drawing, in the units of its viewBox.
constexpr int plot_left = 20;
constexpr int plot_top = 24;
// Whole-number division: what doesn't divide among the bands stays blank at the right of the plot.
constexpr int slot = (chart_width - 2 * plot_left) / band_count;
// The bar takes three quarters of its slot, and the rest is the gap between neighbours.
constexpr int bar_width = slot * 3 / 4;

// The result is HTML already, with an entity for the dash, and must not be escaped again. A band
// of a single score shows one number instead of a range from it to itself.
std::string band_name(const band& each)
{
    return each.from == each.to ? std::to_string(each.from)
                                : std::to_string(each.from) + "&ndash;" + std::to_string(each.to);
}

void write_chart(std::string& page, const page_text& say, const class_results& results)
{
    const auto bands = bands_of(results);
    // Starting from 1 keeps the height's division valid when no band has a test.
    std::uint64_t most = 1;
    for (const band& each : bands)
        most = std::max(most, each.tests);

    page += "<h2>" + say(label::scores) + "</h2>\n";
    page += chart_start(say(label::chart_title));
    // The bars' figures in words, for whoever can't see them.
    page += "<desc>";
    for (int i = 0; i < band_count; ++i)
        page += (i == 0 ? "" : "; ") + band_name(bands[i]) + ": " + std::to_string(bands[i].tests);
    page += "</desc>\n";
    for (int i = 0; i < band_count; ++i) {
        const band& each = bands[i];
        const std::string name = band_name(each);
        // The fullest band fills the plot and the others are in proportion. Multiplying first
        // keeps the fraction: in a plot 160 high, 2 tests against a most of 8 give 320 / 8 = 40. A
        // small count may round down to no bar at all, but its figure is still drawn.
        const auto height = static_cast<int>(each.tests * (plot_bottom - plot_top) / most);
        // Centres the bar in its slot: with a slot of 60 and a bar of 45, it starts 7 units in.
        const int x = plot_left + i * slot + (slot - bar_width) / 2;
        const int middle = x + bar_width / 2;
        // In SVG y grows downwards, so the bar's top edge is the plot's bottom less the height.
        page += "<rect class=\"bar\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(plot_bottom - height)
                + "\" width=\"" + std::to_string(bar_width) + "\" height=\"" + std::to_string(height) + "\"><title>"
                + name + ": " + std::to_string(each.tests) + "</title></rect>\n";
        // The count sits 6 units above its bar; plot_top leaves space for it over the tallest one.
        page += "<text x=\"" + std::to_string(middle) + "\" y=\"" + std::to_string(plot_bottom - height - 6)
                + "\" text-anchor=\"middle\">" + std::to_string(each.tests) + "</text>\n";
        page += "<text x=\"" + std::to_string(middle) + "\" y=\"" + std::to_string(plot_bottom + 18)
                + "\" text-anchor=\"middle\">" + name + "</text>\n";
    }
    // Drawn after the bars, so the axis lies over their feet.
    page += "<line class=\"axis\" x1=\"" + std::to_string(plot_left) + "\" y1=\"" + std::to_string(plot_bottom)
            + "\" x2=\"" + std::to_string(chart_width - plot_left) + "\" y2=\"" + std::to_string(plot_bottom)
            + "\"/>\n</svg>\n";
}

void write_part(std::string& page, const page_text& say, const class_results& results)
{
    // Empty results get one sentence in place of tables of zeros and a chart without bars.
    if (results.tests == 0) {
        page += "<p>" + say(label::no_tests) + "</p>\n";
        return;
    }
    write_figures(page, say, results);
    write_ranks(page, say, results);
    write_chart(page, say, results);
}

// Appends a student's row of the table to `page`.
// The mark is a sign for the eye; a screen reader gets its words instead.
void append_student(std::string& page, const student_row& row, const std::string& below_words)
{
    // The cells must come in the order of the headings in write_students, with the file's cell
    // under the same condition. `below_words` goes into an attribute as it is and so must be
    // escaped by the caller. The student must have at least one test, as the mean divides by the
    // count.
    const student_results& student = *row.student;
    const bool below = student.latest < pass_mark;
    page += std::string("<tr>")
            + (below ? "<td class=\"mark\"><span role=\"img\" aria-label=\"" + below_words + "\">*</span></td>"
                     : "<td class=\"mark\"></td>");
    if (row.file)
        page += word_cell(shown_word(*row.file));
    page += number_cell(std::to_string(student.number)) + number_cell(std::to_string(student.tests))
            + number_cell(std::to_string(student.best)) + number_cell(std::to_string(student.latest))
            + number_cell(one_decimal(student.total, static_cast<std::int64_t>(student.tests))) + "<td class=\"rank\">"
            + latest_rank(student) + "</td>" + word_cell(shown_word(student.text1))
            + word_cell(shown_word(student.text2)) + "</tr>\n";
}

void write_students(std::string& page, const page_text& say, const report_data& report)
{
    page += "<h2>" + say(label::students_heading) + "</h2>\n<table class=\"students\">\n<thead><tr>"
            "<th scope=\"col\"><span class=\"sr\">" + say(label::mark_column) + "</span></th>";
    if (several_files(report))
        page += "<th scope=\"col\">" + say.heading(label::file) + "</th>";
    for (label name : {label::number, label::tests_column, label::best, label::latest, label::mean})
        page += "<th scope=\"col\" class=\"n\">" + say.heading(name) + "</th>";
    page += "<th scope=\"col\">" + say.heading(label::rank) + "</th><th scope=\"col\">" + say.heading(label::first_word)
            + "</th><th scope=\"col\">" + say.heading(label::second_word) + "</th></tr></thead>\n<tbody>\n";
    // The rows point into the report, and the function given below refers to this vector, so both
    // have to last until write_rows_in_order returns.
    const std::vector<student_row> students = student_rows_of(report);
    // The rows are written as they are made, after what came before.
    std::fputs(page.c_str(), stdout);
    // What was just printed must not be printed again with the rest of the page.
    page.clear();
    // The first function makes the text of rows `from` up to but not including `to`, and the
    // second prints it. The words for the mark are looked up once and kept in the first.
    write_rows_in_order(
        students.size(),
        [&students, below_words = say(label::below_pass_words)](std::size_t from, std::size_t to, std::string& text) {
            for (std::size_t i = from; i < to; ++i)
                append_student(text, students[i], below_words);
        },
        [](const std::string& text) { std::fputs(text.c_str(), stdout); });
    // The note explaining the mark is added only when some row carries it, by the same test as in
    // append_student.
    const bool any_below = std::ranges::any_of(students, [](const student_row& row) {
        return row.student->latest < pass_mark;
    });
    // The end of the table goes into the emptied string, which is printed after the rows.
    page += "</tbody>\n</table>\n";
    if (any_below)
        page += "<p class=\"note\">" + say(label::below_pass) + "</p>\n";
}

// When the page was made, to the minute, and the days of the history's
// tests; the records have no time of their own.
std::string made_line(const page_text& say, const report_data& report)
{
    const std::string now = local_timestamp(std::time(nullptr));
    // Takes the day from the first ten characters and the hour and minute from the five after the
    // separator, leaving out the seconds.
    std::string line = say(label::made_at, {now.substr(0, 10) + " " + now.substr(11, 5)});
    // Without a history, or with one that has no period, the line ends after the time of making.
    if (const auto days = report.history ? report.history->period() : std::nullopt) {
        // Tests that all fall on one day are given that day, not a range from it to itself.
        if (days->first == days->second)
            line += say(label::tests_on, {date_of(days->first)});
        else
            line += say(label::tests_from, {date_of(days->first), date_of(days->second)});
    }
    return line;
}

void write_head(std::string& page, const page_text& say, const report_data& report)
{
    // page_head escapes its title, so it is given the plain label; the heading in the page takes
    // the escaped one from `say`.
    page += page_head(text_of(label::class_report, report.words), report.words);
    page += "<h1>" + say(label::class_report) + "</h1>\n";
    page += "<p class=\"made\">" + made_line(say, report) + "</p>\n";
    // With several files, write_parts puts each name above its own part instead.
    if (!several_files(report))
        page += "<p class=\"file\">" + say(label::record_file) + say(label::colon)
                + escaped(shown_word(report.files.front().name)) + "</p>\n";
    // The warnings are plain text with control characters replaced, and each is escaped as a whole
    // when it is put in the list.
    const std::vector<std::string> warnings = warnings_of(report, shown_word);
    if (warnings.empty())
        return;
    page += "<h2>" + say(label::warnings) + "</h2>\n<ul class=\"warnings\">\n";
    for (const std::string& warning : warnings)
        page += "<li>" + escaped(warning) + "</li>\n";
    page += "</ul>\n";
}

// The figures, ranks and chart of each file and of all of them, or of the
// one file.
void write_parts(std::string& page, const page_text& say, const report_data& report)
{
    // A single file's results were moved into `all`, so they are read there and not from the
    // file's entry.
    if (!several_files(report)) {
        write_part(page, say, report.all);
        return;
    }
    for (const file_results& file : report.files) {
        page += "<h2 class=\"part\">" + say(label::record_file) + say(label::colon) + escaped(shown_word(file.name))
                + "</h2>\n";
        write_part(page, say, file.results);
        // A file has its own history only when the histories were given one for each file; the
        // combined one comes in write_history.
        if (file.history != nullptr)
            file.history->write_html(page, report.words);
    }
    page += "<h2 class=\"part\">" + say(label::all_files) + "</h2>\n";
    write_part(page, say, report.all);
}

void write_table(std::string& page, const page_text& say, const report_data& report)
{
    // With no tests at all, write_part has said so already, and a table would be headings only.
    if (report.all.tests != 0)
        write_students(page, say, report);
}

void write_history(std::string& page, const page_text&, const report_data& report)
{
    if (report.history != nullptr)
        report.history->write_html(page, report.words);
}

// Beside the records, what the class list says: by number, the list's
// name and class, and the note.
void write_class_list(std::string& page, const page_text& say, const report_data& report)
{
    // No class list was given, so the page has no section for it.
    if (report.list == nullptr)
        return;
    page += "<h2>" + say(label::class_list) + "</h2>\n<p class=\"file\">" + escaped(shown_word(report.list->path))
            + "</p>\n";
    const std::vector<list_note> notes = list_notes(report, shown_word);
    // A list with nothing to note still gets its section, so the reader sees that it was compared.
    if (notes.empty()) {
        page += "<p>" + say(label::none) + "</p>\n";
        return;
    }
    // One flag decides both the heading and the cells of the class column, which keeps the columns
    // in line.
    const bool classes = report.list->has_class;
    page += "<table class=\"students list\">\n<thead><tr><th scope=\"col\" class=\"n\">" + say.heading(label::number)
            + "</th><th scope=\"col\">" + say.heading(label::class_list_name) + "</th>"
            + (classes ? "<th scope=\"col\">" + say.heading(label::class_list_class) + "</th>" : "") + "<th scope=\"col\">"
            + say.heading(label::class_list_note) + "</th></tr></thead>\n<tbody>\n";
    // Name and note were made with shown_word, so they only need escaping here; word_cell does
    // that itself for the names.
    for (const list_note& note : notes)
        page += "<tr>" + number_cell(std::to_string(note.number)) + word_cell(note.name)
                + (classes ? word_cell(note.class_name) : "") + "<td class=\"reason\">" + escaped(note.note) + "</td></tr>\n";
    page += "</tbody>\n</table>\n";
}

// The page's sections, in order: a section more is a function more.
using page_section = void (*)(std::string& page, const page_text& say, const report_data& report);
// write_head has to be first, as it opens the document. write_table prints and empties the string,
// so the sections after it rely on the final print in write_html_report.
constexpr page_section page_sections[] = {write_head, write_parts, write_table, write_class_list, write_history};

} // namespace

// Takes a plain title and escapes it. The style text at the end closes the head and opens the body
// and its main element, so a page begun with this must end with page_foot or page_end.
std::string page_head(const std::string& title, language words)
{
    return "<!DOCTYPE html>\n<html lang=\"" + std::string(words == language::chinese ? "zh" : "en")
           + "\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
           + escaped(title) + "</title>\n" + std::string(page_style);
}

std::string page_foot()
{
    return std::string(page_end);
}

// Going byte by byte is sound for UTF-8, since the bytes of longer characters are never equal to
// these ASCII signs. Use it once on a text: "a<b" gives "a&lt;b", and a second pass would turn
// that into "a&amp;lt;b".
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

// The text goes in unescaped, which suits figures; words belong in word_cell.
std::string number_cell(const std::string& text)
{
    return "<td class=\"n\">" + text + "</td>";
}

// Opens the drawing and leaves closing it to the caller. The title goes into an attribute as it
// is, so it must be escaped beforehand.
std::string chart_start(const std::string& title)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(chart_width) + " "
           + std::to_string(chart_height) + "\" role=\"img\" aria-label=\"" + title + "\">\n";
}

std::string word_cell(const std::string& shown)
{
    const std::string start = std::string("<td class=\"w\"") + (has_han(shown) ? " lang=\"zh\"" : "");
    // Width is measured and the word cut before escaping, so that "&amp;" counts as one column and
    // no entity is cut in two. A word 12 columns wide is shown whole; at 13 it is shortened and
    // gets the title.
    if (display_width(shown) <= longest_cell_word)
        return start + ">" + escaped(shown) + "</td>";
    return start + " title=\"" + escaped(shown) + "\">" + escaped(cut_to(shown, longest_cell_word)) + "</td>";
}

void write_html_report(const report_data& report)
{
    const page_text say(report.words);
    std::string page;
    for (page_section write : page_sections)
        write(page, say, report);
    page += page_end;
    // Prints what the sections left in the string: everything after the student rows, or the whole
    // page when there was no student table.
    std::fputs(page.c_str(), stdout);
}
