#include "reports/report_parts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "records/record_file.h"
#include "console/terminal.h"
#include "console/words.h"

namespace {

// A text that is to reach the console: in its encoding.
class console_text {
public:
    explicit console_text(text_encoding console) : encoding_(console) {}

    void line(const std::string& utf8 = "") { put(utf8 + '\n'); }
    void put(const std::string& utf8) { text_ += utf8_as(encoding_, utf8); }
    bool blocks() const { return encoding_ == text_encoding::utf8; }
    void write() const { put_text(text_); }

private:
    text_encoding encoding_;
    std::string text_;
};

std::string right(const std::string& text, std::size_t width)
{
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string left(const std::string& utf8, std::size_t width)
{
    const std::size_t shown = display_width(utf8);
    return utf8 + std::string(width > shown ? width - shown : 0, ' ');
}

void write_figures(console_text& out, const class_results& results)
{
    out.line("Tests: " + std::to_string(results.tests));
    out.line("Students: " + std::to_string(results.students.size()));
    const score_figures figures = figures_of(results);
    if (figures.count != 0) {
        out.line("Lowest score: " + std::to_string(figures.lowest));
        out.line("Median score: " + figure(figures.median));
        out.line("Mean score: " + figure(figures.mean));
        out.line("Highest score: " + std::to_string(figures.highest));
    }
    if (results.outside != 0)
        out.line("Scores outside 0-100: " + std::to_string(results.outside)
                 + " (left out of the figures, ranks and chart)");
}

void write_ranks(console_text& out, const class_results& results)
{
    const auto counts = ranks_of(results);
    out.line();
    out.line("Ranks:");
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
    for (const band& each : bands)
        most = std::max(most, each.tests);
    constexpr std::size_t label_width = 9; // "  90-99  "
    const std::size_t room = static_cast<std::size_t>(std::max(columns, 1) - 1);
    const std::size_t used = label_width + 1 + std::to_string(most).size();
    const std::uint64_t longest = room > used + 10 ? room - used : 10;

    out.line();
    out.line("Scores:");
    for (const band& each : bands) {
        std::string label = each.from == each.to ? std::to_string(each.from)
                                                 : std::to_string(each.from) + "-" + std::to_string(each.to);
        // At least a sliver for a band that has tests.
        std::uint64_t eighths = most == 0 ? 0 : (each.tests * longest * 8 + most / 2) / most;
        if (each.tests != 0)
            eighths = std::max<std::uint64_t>(eighths, out.blocks() ? 1 : 8);
        std::string drawn = bar(eighths, out.blocks());
        out.line(right(label, 7) + "  " + drawn + (drawn.empty() ? "" : " ") + std::to_string(each.tests));
    }
}

// The cells of a row: number, tests, best, latest and mean, right-aligned,
// then the two words.
using row = std::array<std::string, 7>;
constexpr std::size_t figure_cells = 5;

row row_of(const student_results& student)
{
    return {std::to_string(student.number), std::to_string(student.tests), std::to_string(student.best),
            std::to_string(student.latest), figure(mean_of(student)), shown_word(student.text1),
            shown_word(student.text2)};
}

void write_students(console_text& out, const class_results& results)
{
    std::vector<row> rows = {{"number", "tests", "best", "latest", "mean", "first word", "second word"}};
    rows.reserve(results.students.size() + 1);
    std::ranges::transform(results.students, std::back_inserter(rows), row_of);

    // A word wider than this only pushes its own row's second word along.
    constexpr std::size_t widest_column = 30;
    std::array<std::size_t, figure_cells> widths{};
    std::size_t word_width = 0;
    for (const row& each : rows) {
        for (std::size_t i = 0; i < figure_cells; ++i)
            widths[i] = std::max(widths[i], each[i].size());
        word_width = std::min(widest_column, std::max(word_width, display_width(each[5])));
    }

    out.line();
    out.line("Students:");
    for (const row& each : rows) {
        std::string line;
        for (std::size_t i = 0; i < figure_cells; ++i)
            line += "  " + right(each[i], widths[i]);
        out.line(line + "  " + left(each[5], word_width) + "  " + each[6]);
    }
}

} // namespace

void write_text_report(const class_results& results, text_encoding console, int columns)
{
    console_text out(console);
    out.line("Class report");
    out.line("Record file: " + shown_word(record_file_path()));
    if (results.tests == 0) {
        out.line("No tests in the file.");
        out.write();
        return;
    }
    write_figures(out, results);
    write_ranks(out, results);
    write_chart(out, results, columns);
    write_students(out, results);
    out.write();
}
