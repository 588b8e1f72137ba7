#include "reports/report_parts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "console/encoding.h"
#include "console/terminal.h"
#include "console/words.h"

namespace {

// A text that is to reach the console: in its encoding, and in the
// teacher's language.
class console_text {
public:
    console_text(text_encoding console, language words) : encoding_(console), words_(words) {}

    void line(const std::string& utf8 = "") { put(utf8 + '\n'); }
    void put(const std::string& utf8) { text_ += utf8_as(encoding_, utf8); }
    bool blocks() const { return encoding_ == text_encoding::utf8; }
    void write() const { put_text(text_); }

    std::string operator()(label which, std::initializer_list<std::string_view> values = {}) const
    {
        return text_of(which, words_, values);
    }
    // "Tests: 13"
    void figure_line(label which, const std::string& value) { line((*this)(which) + (*this)(label::colon) + value); }
    // "Ranks:"
    void heading(label which)
    {
        const std::string colon = (*this)(label::colon);
        line((*this)(which) + colon.substr(0, colon.find(' ')));
    }

private:
    text_encoding encoding_;
    language words_;
    std::string text_;
};

std::string right(const std::string& utf8, std::size_t width)
{
    const std::size_t shown = display_width(utf8);
    return std::string(width > shown ? width - shown : 0, ' ') + utf8;
}

std::string left(const std::string& utf8, std::size_t width)
{
    const std::size_t shown = display_width(utf8);
    return utf8 + std::string(width > shown ? width - shown : 0, ' ');
}

void write_figures(console_text& out, const class_results& results)
{
    out.figure_line(label::tests, std::to_string(results.tests));
    out.figure_line(label::students, std::to_string(results.students.size()));
    const score_figures figures = figures_of(results);
    if (figures.count != 0) {
        out.figure_line(label::lowest_score, std::to_string(figures.lowest));
        out.figure_line(label::median_score, one_decimal(figures.middles, 2));
        out.figure_line(label::mean_score, one_decimal(figures.total, static_cast<std::int64_t>(figures.count)));
        out.figure_line(label::highest_score, std::to_string(figures.highest));
    }
    if (results.outside != 0)
        out.figure_line(label::outside, std::to_string(results.outside) + out(label::outside_left_out));
}

void write_ranks(console_text& out, const class_results& results)
{
    const auto counts = ranks_of(results);
    out.line();
    out.heading(label::ranks);
    for (std::size_t i = 0; i < counts.size(); ++i)
        out.line("  " + left(ranks[i].word, 10) + right(std::to_string(counts[i]), 6));
}

// A bar of `eighths` eighths of a column: whole blocks, then one of the
// partial blocks U+2589 (seven eighths) to U+258F (one eighth).
std::string bar(std::uint64_t eighths, bool blocks)
{
    if (!blocks)
        return std::string(eighths / 8, '#');
    std::string drawn;
    for (std::uint64_t i = 0; i < eighths / 8; ++i)
        drawn += "\xe2\x96\x88"; // U+2588 as bytes, not in the build's charset
    if (eighths % 8 != 0)
        append_utf8(drawn, static_cast<char32_t>(0x2590 - eighths % 8));
    return drawn;
}

// Each band's bar is as long as its share of the largest band, which
// fills the line up to one column short of the width, so that no
// terminal wraps it.
void write_chart(console_text& out, const class_results& results, int columns)
{
    const auto bands = bands_of(results);
    std::uint64_t most = 0;
    std::uint64_t all = 0;
    for (const band& each : bands) {
        most = std::max(most, each.tests);
        all += each.tests;
    }
    constexpr std::size_t label_width = 9; // "  90-99  "
    const std::size_t room = static_cast<std::size_t>(std::max(columns, 1) - 1);
    const std::size_t used = label_width + 1 + std::to_string(most).size();
    const std::uint64_t longest = room > used + 10 ? room - used : 10;

    out.line();
    out.heading(label::scores);
    for (const band& each : bands) {
        std::string name = each.from == each.to ? std::to_string(each.from)
                                                : std::to_string(each.from) + "-" + std::to_string(each.to);
        // A bar is a picture, which a screen reader can't read: the plain
        // mode gives its figures.
        if (plain_output()) {
            out.line(right(name, 7) + "  " + out(label::band_of_all, {std::to_string(each.tests), std::to_string(all)}));
            continue;
        }
        // At least a sliver for a band that has tests.
        std::uint64_t eighths = most == 0 ? 0 : (each.tests * longest * 8 + most / 2) / most;
        if (each.tests != 0)
            eighths = std::max<std::uint64_t>(eighths, out.blocks() ? 1 : 8);
        std::string drawn = bar(eighths, out.blocks());
        out.line(right(name, 7) + "  " + drawn + (drawn.empty() ? "" : " ") + std::to_string(each.tests));
    }
}

// The figures, ranks and chart of one file, or of all of them.
void write_part(console_text& out, const class_results& results, int columns)
{
    if (results.tests == 0) {
        out.line(out(label::no_tests));
        return;
    }
    write_figures(out, results);
    write_ranks(out, results);
    write_chart(out, results, columns);
}

// The cells of a row: the file, when there are several; number, tests,
// best, latest and mean, right-aligned; the rank word and the two words.
struct row {
    bool below_pass = false;
    std::string file;
    std::array<std::string, 5> figures;
    std::string rank;
    std::string text1;
    std::string text2;
};

row row_of(const student_row& each)
{
    const student_results& s = *each.student;
    return {s.latest < pass_mark,
            each.file ? text_word(*each.file) : "",
            {std::to_string(s.number), std::to_string(s.tests), std::to_string(s.best), std::to_string(s.latest),
             one_decimal(s.total, static_cast<std::int64_t>(s.tests))},
            latest_rank(s),
            text_word(s.text1),
            text_word(s.text2)};
}

void write_students(console_text& out, const report_data& report)
{
    std::vector<row> rows = {{false,
                              several_files(report) ? out(label::file) : "",
                              {out(label::number), out(label::tests_column), out(label::best), out(label::latest),
                               out(label::mean)},
                              out(label::rank),
                              out(label::first_word),
                              out(label::second_word)}};
    const std::vector<student_row> students = student_rows_of(report);
    rows.reserve(students.size() + 1);
    std::ranges::transform(students, std::back_inserter(rows), row_of);

    // A word wider than this only pushes its own row's second word along.
    constexpr std::size_t widest_column = 30;
    std::array<std::size_t, 5> widths{};
    std::size_t file_width = 0;
    std::size_t rank_width = 0;
    std::size_t word_width = 0;
    bool any_below = false;
    for (const row& each : rows) {
        for (std::size_t i = 0; i < widths.size(); ++i)
            widths[i] = std::max(widths[i], display_width(each.figures[i]));
        file_width = std::min(widest_column, std::max(file_width, display_width(each.file)));
        rank_width = std::max(rank_width, display_width(each.rank));
        word_width = std::min(widest_column, std::max(word_width, display_width(each.text1)));
        any_below = any_below || each.below_pass;
    }

    out.line();
    out.heading(label::students_heading);
    for (const row& each : rows) {
        std::string line = each.below_pass ? "*" : " ";
        if (several_files(report))
            line += " " + left(each.file, file_width) + " ";
        for (std::size_t i = 0; i < widths.size(); ++i)
            line += "  " + right(each.figures[i], widths[i]);
        out.line(line + "  " + left(each.rank, rank_width) + "  " + left(each.text1, word_width) + "  " + each.text2);
    }
    if (any_below) {
        out.line();
        out.line(out(label::below_pass));
    }
}

void write_head(console_text& out, const report_data& report, int)
{
    out.line(out(label::class_report));
    if (!several_files(report))
        out.figure_line(label::record_file, text_word(report.files.front().name));
    const std::vector<std::string> warnings = warnings_of(report, text_word);
    if (warnings.empty())
        return;
    out.line();
    out.heading(label::warnings);
    for (const std::string& warning : warnings)
        out.line("  " + warning);
}

// The figures, ranks and chart of each file and of all of them, or of the
// one file.
void write_parts(console_text& out, const report_data& report, int columns)
{
    if (!several_files(report)) {
        if (!warnings_of(report, text_word).empty())
            out.line();
        write_part(out, report.all, columns);
        return;
    }
    for (const file_results& file : report.files) {
        out.line();
        out.figure_line(label::record_file, text_word(file.name));
        write_part(out, file.results, columns);
    }
    out.line();
    out.line(out(label::all_files));
    write_part(out, report.all, columns);
}

void write_table(console_text& out, const report_data& report, int)
{
    if (report.all.tests != 0)
        write_students(out, report);
}

void write_history(console_text& out, const report_data& report, int)
{
    if (report.history == nullptr)
        return;
    std::string utf8;
    report.history->write_text(utf8, report.words);
    out.put(utf8);
}

// The report's sections, in order: a section more is a function more.
using text_section = void (*)(console_text& out, const report_data& report, int columns);
constexpr text_section text_sections[] = {write_head, write_parts, write_table, write_history};

} // namespace

void write_text_report(const report_data& report, int columns)
{
    console_text out(console_encoding(), report.words);
    for (text_section write : text_sections)
        write(out, report, columns);
    out.write();
}
