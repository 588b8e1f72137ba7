/*
 * Reads record files into a report_data, hands it to the text or the HTML writer, and works out
 * figures for them: bands, ranks, rounded means, shown words, table rows and warnings.
 * print_report keeps the files apart and also adds them up, while print_class_report adds a
 * folder's files into a single entry. Both gather the histories before writing, since the report
 * holds only pointers to them. The exit status is carried along with std::max, so a later success
 * can't hide an earlier failure, and a record file that can't be read ends the run before the
 * report is begun.
 */
#include "reports/report.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "console/visible.h"
#include "console/words.h"
#include "records/record_file.h"
#include "reports/report_parts.h"

// Counts the tests by equal ranges of score. The counts in by_score start at the lowest score, so
// lowest_score is subtracted to reach both a count and its band.
std::array<band, band_count> bands_of(const class_results& results)
{
    std::array<band, band_count> bands{};
    for (int i = 0; i < band_count; ++i) {
        bands[i].from = lowest_score + i * band_width;
        // The last band is cut off at the highest score when the width doesn't divide the range
        // evenly.
        bands[i].to = std::min(bands[i].from + band_width - 1, highest_score);
    }
    // Whole-number division picks the band: with a width of 10, scores 0 to 9 above the lowest go
    // to band 0 and the one 10 above it to band 1. band_count has to be large enough for the
    // highest score's band.
    for (int score = lowest_score; score <= highest_score; ++score)
        bands[(score - lowest_score) / band_width].tests += results.by_score[score - lowest_score];
    return bands;
}

// The counts stand in the order of `ranks`, so one index serves both. A score is matched by the
// text of its rank word; one whose word is in no entry is counted nowhere.
std::array<std::uint64_t, std::size(ranks)> ranks_of(const class_results& results)
{
    std::array<std::uint64_t, std::size(ranks)> counts{};
    for (int score = lowest_score; score <= highest_score; ++score) {
        const std::string_view word = rank_word(score);
        for (std::size_t i = 0; i < std::size(ranks); ++i)
            if (word == ranks[i].word)
                counts[i] += results.by_score[score - lowest_score];
    }
    return counts;
}

// A half is rounded away from zero. The divisor must not be zero.
std::string one_decimal(std::int64_t dividend, std::int64_t divisor)
{
    // In tenths: (10 × dividend + divisor / 2) / divisor, kept whole, for
    // the size of the quotient; a negative one is rounded as its size is.
    const bool negative = (dividend < 0) != (divisor < 0);
    // The lowest int64_t has no positive counterpart, so the sign is taken off in unsigned
    // arithmetic.
    const auto size = [](std::int64_t n) { return n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n); };
    // Both sides are doubled so that half of an odd divisor isn't lost: 2 / 3 gives (40 + 3) / 6 =
    // 7 tenths, "0.7".
    const std::uint64_t tenths = (20 * size(dividend) + size(divisor)) / (2 * size(divisor));
    // A negative quotient that rounds to nothing loses its sign: -1 / 30 gives (20 + 30) / 60 = 0
    // tenths, "0.0".
    return (negative && tenths != 0 ? "-" : "") + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string latest_rank(const student_results& student)
{
    // A score out of range has no rank, so rank_word is asked only about scores within it.
    if (student.latest < lowest_score || student.latest > highest_score)
        return "-";
    return rank_word(student.latest);
}

std::string shown_word(std::string_view stored)
{
    std::string shown;
    // Control characters, the null and those from 0x7f to 0x9f among them, become the replacement
    // sign. Markup characters are kept, so the HTML writer still has to escape the result.
    for_each_code_point(word_as_utf8(stored), [&shown](char32_t point) {
        const bool control = point < 0x20 || (point >= 0x7f && point < 0xa0);
        append_utf8(shown, control ? 0xfffd : point);
    });
    return shown;
}

std::string text_word(std::string_view stored)
{
    return visible(word_as_utf8(stored), text_encoding::utf8);
}

// The rows point into `report`, which must stay as it is while they are used. A student in two
// files has a row for each, so the size reserved is a start and not a limit.
std::vector<student_row> student_rows_of(const report_data& report)
{
    std::vector<student_row> rows;
    rows.reserve(report.all.students.size());
    for (const file_results& file : report.files)
        std::ranges::transform(results_of(report, file).students, std::back_inserter(rows), [&](const student_results* student) {
            // A null file name tells the table's writer to leave out the file's cell.
            return student_row{several_files(report) ? &file.name : nullptr, student};
        });
    return rows;
}

namespace {

std::string tests_of(const first_word& word, language words, word_shown show)
{
    const std::string shown = show(word.word);
    if (word.tests == 1)
        return text_of(label::word_one_test, words, {shown});
    return text_of(label::word_tests, words, {shown, std::to_string(word.tests)});
}

// The command that reads an old program's file as it was meant.
std::string import_command(const std::string& name)
{
    return "sumdrill --file=" + name + ".imported --import=" + name;
}

// The warnings of one file: one that looks like the old program's, and
// the student numbers that more than one first word took.
void warn_of_file(std::vector<std::string>& warnings, const report_data& report, const file_results& file,
                  word_shown shown_word)
{
    const language words = report.words;
    // With several files, which file a student number is in.
    const std::string in_file = several_files(report) ? shown_word(file.name) + text_of(label::colon, words) : "";
    const class_results& results = results_of(report, file);
    if (results.translated != 0) {
        std::string warning = text_of(label::old_file, words,
                                      {shown_word(file.name), count_of(label::old_file_records, words, results.translated),
                                       count_of(label::old_file_scores, words, results.outside)});
        if (file.short_tail != 0)
            warning += count_of(label::old_file_tail, words, file.short_tail);
        warnings.push_back(warning + text_of(label::old_file_import, words, {shown_word(import_command(file.name))}));
    }
    for (const student_results* student : results.students) {
        // One first word, or none, is no conflict and gives no warning.
        if (student->first_words.size() < 2)
            continue;
        std::string list;
        for (const first_word& word : student->first_words)
            list += (list.empty() ? "" : text_of(label::list_separator, words)) + tests_of(word, words, shown_word);
        warnings.push_back(in_file + text_of(label::several_words, words, {std::to_string(student->number), list}));
    }
}

} // namespace

std::vector<std::string> warnings_of(const report_data& report, word_shown show)
{
    std::vector<std::string> warnings;
    for (const file_results& file : report.files)
        warn_of_file(warnings, report, file, show);
    return warnings;
}

namespace {

// The histories' sections: one for all the files, or one for each and one
// of them all, read before the report. Returns the status of reading them.
int gather_report_histories(report_data& report, std::span<const std::string> histories,
                            std::vector<history_sections>& each, history_sections& all)
{
    all.gather(report.list);
    report.history = &all;
    // Fewer than two histories means no file has sections of its own, and the combined ones are
    // all there is.
    if (histories.size() < 2)
        return all.finish();
    int status = 0;
    // The files keep pointers to the elements of `each`; without this, a growing vector would move
    // them and leave those pointers dangling.
    each.reserve(histories.size());
    // Histories and record files are paired by position, and the shorter list ends the pairing.
    for (std::size_t i = 0; i < histories.size() && i < report.files.size(); ++i) {
        each.emplace_back(histories[i], all.fluent_seconds());
        each.back().gather(report.list);
        status = std::max(status, each.back().finish());
        report.files[i].history = &each.back();
    }
    return status;
}

// Writes the report and returns the exit status, at least `status`.
int write_report(report_format format, const report_data& report, int columns, int status)
{
    if (format == report_format::html)
        write_html_report(report);
    else
        write_text_report(report, columns);
    return std::max(status, finish_report(reading{}));
}

} // namespace

int print_report(report_format format, std::span<const std::string> files, int columns,
                 std::span<const std::string> histories, const std::string& roster_path, int fluent_seconds)
{
    report_data report;
    report.words = language_of_messages();
    roster list;
    if (!roster_path.empty()) {
        // A class list that can't be used is refused before any record file is read.
        if (const std::string error = read_roster(roster_path, list); !error.empty()) {
            std::fprintf(stderr, "sumdrill: %s: %s\n", visible(roster_path).c_str(), error.c_str());
            return 1;
        }
        report.list = &list;
    }
    int status = 0;
    for (const std::string& name : files) {
        file_results file{name, {}, 0};
        const reading outcome = read_class_results(name, file.results);
        // The file's own note on standard error, before the report.
        status = std::max(status, finish_report(outcome));
        if (outcome.failed)
            return status;
        file.short_tail = outcome.short_tail;
        report.files.push_back(std::move(file));
    }
    // One file's students are kept once, as all of them.
    if (several_files(report))
        for (const file_results& file : report.files)
            add_results(report.all, file.results);
    else
        report.all = std::move(report.files.front().results);
    // These are declared here because the report points into them until it is written.
    std::vector<history_sections> each;
    history_sections all = histories.size() < 2
                               ? history_sections(histories.empty() ? std::string() : histories.front(), fluent_seconds)
                               : history_sections(std::vector<std::string>(histories.begin(), histories.end()),
                                                  fluent_seconds);
    const int history_status = gather_report_histories(report, histories, each, all);
    return std::max(write_report(format, report, columns, status), history_status);
}

// The folder is the report's one file, so its parts have no file column and no separate totals.
int print_class_report(report_format format, const class_files& folder, int columns, int fluent_seconds)
{
    report_data report;
    report.words = language_of_messages();
    file_results one{folder.folder, {}, 0};
    int status = 0;
    for (const std::string& name : folder.record_files) {
        class_results part;
        const reading outcome = read_class_results(name, part);
        status = std::max(status, finish_report(outcome));
        if (outcome.failed)
            return status;
        one.short_tail += outcome.short_tail;
        add_results(one.results, part);
    }
    // The results move to `all` before the entry is stored, which leaves them in the same place as
    // for a single file in print_report.
    report.all = std::move(one.results);
    report.files.push_back(std::move(one));
    history_sections past(folder.histories, folder.folder, fluent_seconds);
    // The days covered and the sections are asked for while the report is written, so gathering
    // comes first; the status of the histories is taken afterwards.
    past.gather();
    report.history = &past;
    status = write_report(format, report, columns, status);
    return std::max(status, past.finish());
}
