#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "quiz/rank.h"
#include "reports/history_report.h"
#include "reports/labels.h"
#include "reports/results.h"

// What the text and the HTML report share.

// One record file's results, under its name as the user gave it.
struct file_results {
    std::string name;
    class_results results; // with one file, moved to the report's all
    std::size_t short_tail = 0; // bytes of a piece shorter than a record at its end
    const history_sections* history = nullptr; // the file's own history, when each has one
};

// Everything a report shows.
struct report_data {
    language words = language::english;
    std::vector<file_results> files; // in the order given
    class_results all;               // of every file together
    const history_sections* history = nullptr; // its sections follow the others'
    const roster* list = nullptr;              // the class list, when there is one
};

// What the class list says beside the records: a pupil of the list with
// no test, a number on no list with the words typed, or the list's name
// where the first word typed differs. By number.
struct list_note {
    std::int32_t number;
    std::string name;       // the list's, UTF-8; empty for a number on no list
    std::string class_name; // the list's
    std::string note;       // in the teacher's language, the words as `show` gives them
};
std::vector<list_note> list_notes(const report_data& report, std::string (*show)(std::string_view stored));

inline bool several_files(const report_data& report)
{
    return report.files.size() > 1;
}

// A file's results: with one file, those of all, which hold them once.
inline const class_results& results_of(const report_data& report, const file_results& file)
{
    return several_files(report) ? file.results : report.all;
}

// A word or a name as one of the outputs shows it (shown_word, text_word).
using word_shown = std::string (*)(std::string_view stored);

// A warning for the head of the report, in UTF-8, its words and names as
// `show` gives them.
std::vector<std::string> warnings_of(const report_data& report, word_shown show);

// The chart's bands of scores: 0-9, 10-19, ..., 90-99, and 100 alone.
inline constexpr int band_width = 10;
inline constexpr int band_count = (highest_score - lowest_score) / band_width + 1;

struct band {
    int from;
    int to;
    std::uint64_t tests;
};

std::array<band, band_count> bands_of(const class_results& results);

// Tests by rank word, in the order of `ranks`.
std::array<std::uint64_t, std::size(ranks)> ranks_of(const class_results& results);

// The quotient to one decimal, rounded half up as a school rounds, from
// the whole numbers themselves: one_decimal(289, 4) is "72.3".
std::string one_decimal(std::int64_t dividend, std::int64_t divisor);

// The rank word of a student's latest score; "-" for a score outside.
std::string latest_rank(const student_results& student);

// A stored word as UTF-8 fit to show: converted as the export converts it,
// with U+FFFD for each control character, which would otherwise reach the
// terminal or the page.
std::string shown_word(std::string_view stored);

// The same for the text report, which reaches a terminal: each control
// character written as the bytes it is, \x1b, so the teacher sees what the
// file holds.
std::string text_word(std::string_view stored);

// A student's row, with the file it is from when the report has several.
struct student_row {
    const std::string* file; // nullptr: one file only
    const student_results* student;
};
std::vector<student_row> student_rows_of(const report_data& report);

// Every word and name reaches the page as text, never as markup.
std::string escaped(std::string_view utf8);

// A page's start, up to and with its <body>, with the reports' style; and
// its end.
std::string page_head(const std::string& title, language words);
std::string page_foot();

// A table cell of figures, which the page's style sets right.
std::string number_cell(const std::string& text);

// The pages' charts: drawn in a viewBox of one size, their plots ending
// at one line above their labels; the chart's opening tag names it, in
// escaped words, for whoever can't see it.
inline constexpr int chart_width = 640;
inline constexpr int chart_height = 260;
inline constexpr int plot_bottom = 220;
std::string chart_start(const std::string& title);

// A table cell of a word as shown_word gives it, marked Chinese only when
// it has Han characters, so that a Latin name keeps the page's own font.
std::string word_cell(const std::string& shown);

void write_text_report(const report_data& report, int columns);
void write_html_report(const report_data& report);
