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
#include "reports/rows_in_order.h"
#include "reports/text_table.h"

namespace {

// A text that is to reach the console: in its encoding, and in the
// teacher's language.
class console_text {
public:
    console_text(text_encoding console, language words, std::size_t room)
        : encoding_(console), words_(words), room_(room)
    {
    }

    // A line of prose, broken to fit.
    void line(const std::string& utf8 = "")
    {
        for (const std::string& part : wrapped(utf8, room_))
            put(part + '\n');
    }
    std::size_t room() const { return room_; }
    void put(const std::string& utf8)
    {
        text_ += encoded(utf8);
        // The report is written as it is made, not held whole.
        if (text_.size() >= 1 << 16)
            write();
    }
    // A text in the console's encoding already, written after what came before.
    void put_encoded(const std::string& text)
    {
        write();
        put_text(text);
    }
    std::string encoded(std::string utf8) const
    {
        if (encoding_ == text_encoding::utf8)
            return utf8;
        return utf8_as(encoding_, utf8);
    }
    bool blocks() const { return encoding_ == text_encoding::utf8; }
    void write()
    {
        put_text(text_);
        text_.clear();
    }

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
    std::size_t room_;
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

// The cells of a row: the mark, the file when there are several, number,
// tests, best, latest and mean, the rank word and the two words. Made in
// `cells`, which a worker keeps from row to row.
void cells_of(const student_row& each, std::vector<std::string>& cells)
{
    const student_results& s = *each.student;
    cells.clear();
    cells.emplace_back(s.latest < pass_mark ? "*" : "");
    if (each.file)
        cells.push_back(text_word(*each.file));
    std::string figures[] = {std::to_string(s.number), std::to_string(s.tests), std::to_string(s.best),
                             std::to_string(s.latest), one_decimal(s.total, static_cast<std::int64_t>(s.tests)),
                             latest_rank(s), text_word(s.text1), text_word(s.text2)};
    std::ranges::move(figures, std::back_inserter(cells));
}

// The columns of the students' table; at a narrow width the mean, the
// best, the second word and the tests are left out in that order.
std::vector<text_column> student_columns(bool several)
{
    std::vector<text_column> columns = {{'l', false, 0, ""}};
    if (several)
        columns.push_back({'l', true, 0, " "});
    // After the file's name, three spaces before the number.
    columns.push_back({'r', false, 0, several ? "   " : "  "});
    columns.insert(columns.end(), {{'r', false, 4}, {'r', false, 2}, {'r', false, 0}, {'r', false, 1}});
    columns.push_back({'l', false, 0, "  "});
    columns.push_back({'l', true, 0, "  "});
    columns.push_back({'l', true, 3, "  "});
    return columns;
}

// The widths of the students' cells, measured on several cores, as a
// district's report has a million rows.
std::vector<std::size_t> widths_of(const std::vector<student_row>& students)
{
    std::vector<std::vector<std::size_t>> parts(parts_to_measure(students.size()));
    measure_rows(students.size(), [&](std::size_t from, std::size_t to, std::size_t worker) {
        std::vector<std::string> cells;
        for (std::size_t i = from; i < to; ++i) {
            cells_of(students[i], cells);
            widen_to_row(parts[worker], cells);
        }
    });
    std::vector<std::size_t> widths;
    for (const std::vector<std::size_t>& part : parts)
        widen(widths, part);
    return widths;
}

void write_students(console_text& out, const report_data& report)
{
    std::vector<std::string> head = {""};
    if (several_files(report))
        head.push_back(out(label::file));
    const label names[] = {label::number, label::tests_column, label::best,       label::latest,
                           label::mean,   label::rank,         label::first_word, label::second_word};
    std::ranges::transform(names, std::back_inserter(head), [&out](label name) { return out(name); });
    const std::vector<student_row> students = student_rows_of(report);
    const fitted_table table(head, widths_of(students), student_columns(several_files(report)), out.room());

    out.line();
    out.heading(label::students_heading);
    std::string lines;
    table.put_head(lines);
    out.put(lines);
    write_rows_in_order(
        students.size(),
        [&](std::size_t from, std::size_t to, std::string& text) {
            // Made in `text`, whose room is kept from block to block.
            std::vector<std::string> cells;
            for (std::size_t i = from; i < to; ++i) {
                cells_of(students[i], cells);
                table.put_row(cells, text);
            }
            text = out.encoded(std::move(text));
        },
        [&out](const std::string& text) { out.put_encoded(text); });
    if (std::ranges::any_of(students, [](const student_row& each) { return each.student->latest < pass_mark; })) {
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
        if (file.history != nullptr) {
            std::string utf8;
            file.history->write_text(utf8, report.words, out.room());
            out.put(utf8);
        }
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
    report.history->write_text(utf8, report.words, out.room());
    out.put(utf8);
}

// Beside the records, what the class list says: by number, the list's
// name and class, and the note.
void write_class_list(console_text& out, const report_data& report, int)
{
    if (report.list == nullptr)
        return;
    out.line();
    out.figure_line(label::class_list, text_word(report.list->path));
    const std::vector<list_note> notes = list_notes(report, text_word);
    if (notes.empty()) {
        out.line("  " + out(label::none));
        return;
    }
    const bool classes = report.list->has_class;
    std::vector<std::vector<std::string>> rows = {{out(label::number), out(label::class_list_name)}};
    if (classes)
        rows.front().push_back(out(label::class_list_class));
    rows.front().push_back(out(label::class_list_note));
    for (const list_note& note : notes) {
        rows.push_back({std::to_string(note.number), note.name});
        if (classes)
            rows.back().push_back(note.class_name);
        rows.back().push_back(note.note);
    }
    std::vector<text_column> columns = {{'r'}, {'l', true}};
    if (classes)
        columns.push_back({'l', true, 1});
    columns.push_back({'l'});
    for (const std::string& line : fit_table(rows, columns, out.room()))
        out.put(line + '\n');
}

// The report's sections, in order: a section more is a function more.
using text_section = void (*)(console_text& out, const report_data& report, int columns);
constexpr text_section text_sections[] = {write_head, write_parts, write_table, write_class_list, write_history};

} // namespace

void write_text_report(const report_data& report, int columns)
{
    // As the chart, one column short of the width, so that no terminal
    // wraps a line.
    console_text out(console_encoding(), report.words, static_cast<std::size_t>(std::max(columns, 2) - 1));
    for (text_section write : text_sections)
        write(out, report, columns);
    out.write();
}
