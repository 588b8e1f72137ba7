/*
 * Builds a workbook in a temporary file and copies it to standard output only when no step before
 * has failed. export_workbook() makes the file, has write_records() fill the first sheet and
 * write_history() the second, closes the book, copies the file out and removes it. record_sheet
 * and history_sheet carry the next row from one input file to the next, so rows only go downward,
 * as the library's constant-memory mode needs. Without SUMDRILL_WORKBOOK, export_workbook() just
 * prints a line and returns 1.
 */
#include "reports/workbook.h"

#include <cstdio>

#ifndef SUMDRILL_WORKBOOK

int export_workbook(std::span<const std::string>, std::span<const std::string>, bool)
{
    std::fputs("sumdrill: --export=xlsx: this build has no workbook library (libxlsxwriter); use --export for CSV\n",
               stderr);
    return 1;
}

#else

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <string_view>
#include <vector>

#include <unistd.h>
#include <xlsxwriter.h>

#include "console/visible.h"
#include "console/words.h"
#include "files/csv_word.h"
#include "files/side_by_side.h"
#include "records/student.h"
#include "reports/results.h"

// The library writes the workbook to a file of its own, in the temporary
// folder, which is then copied to standard output and removed.

namespace {

const char* const record_columns[] = {"first_word", "number", "second_word", "score", "file"};

// The place reached in the records sheet. Row 0 holds the column names, so records start at row 1,
// and the count runs on over chunks and files.
struct record_sheet {
    lxw_worksheet* sheet = nullptr;
    bool several = false;
    lxw_row_t row = 1;
};

// `records` must hold whole records, as each step of record_size bytes reads a full one. An empty
// span writes nothing and leaves the row where it was.
void put_records(record_sheet& out, std::span<const unsigned char> records, const std::string& file)
{
    for (std::size_t at = 0; at < records.size(); at += record_size, ++out.row) {
        const unsigned char* record = records.data() + at;
        worksheet_write_string(out.sheet, out.row, 0, word_as_utf8(record_text1(record)).c_str(), nullptr);
        worksheet_write_number(out.sheet, out.row, 1, record_number(record), nullptr);
        worksheet_write_string(out.sheet, out.row, 2, word_as_utf8(record_text2(record)).c_str(), nullptr);
        worksheet_write_number(out.sheet, out.row, 3, record_score(record), nullptr);
        if (out.several)
            worksheet_write_string(out.sheet, out.row, 4, word_as_utf8(file).c_str(), nullptr);
    }
}

// Every file's records, in the files' order, each file's oldest first.
int write_records(lxw_workbook* book, std::span<const std::string> files)
{
    record_sheet out{workbook_add_worksheet(book, "records"), files.size() > 1};
    // With one file the last name, "file", is left off; put_records() leaves out its cell by the
    // same flag.
    const lxw_col_t columns = out.several ? 5 : 4;
    for (lxw_col_t column = 0; column < columns; ++column)
        worksheet_write_string(out.sheet, 0, column, record_columns[column], nullptr);
    int status = 0;
    for (const std::string& file : files) {
        // The first callback copies a chunk into its worker's slot and the second writes it from
        // there. The sheet and out.row have no lock, so the second must run for one chunk at a
        // time, in the file's order.
        std::vector<std::vector<unsigned char>> chunks(cores_for_work());
        const reading outcome = read_record_chunks(
            file,
            [&](std::size_t worker, std::span<const unsigned char> records, std::uint64_t) {
                chunks[worker].assign(records.begin(), records.end());
            },
            [&](std::size_t worker) { put_records(out, chunks[worker], file); });
        // The worst status so far is kept. A failed read ends the sheet at once; a nonzero status
        // without one lets the next files be written, but still keeps the workbook from being
        // copied out.
        status = std::max(status, finish_report(outcome));
        if (outcome.failed)
            return status;
    }
    return status;
}

// A number only when the whole field is one: "12" gives 12, while "12a" stops before its end and
// "1e999" is out of range, so both give nothing.
std::optional<double> number_of(const std::string& field)
{
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc{} || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

// The whole number of `digits` digits at `at` of `field`; nothing when
// there is none.
std::optional<int> digits_at(const std::string& field, std::size_t at, std::size_t digits)
{
    int value = 0;
    // Tested before from_chars() is given its end pointer, which must not pass the end of the
    // field.
    if (at + digits > field.size())
        return std::nullopt;
    const auto [end, error] = std::from_chars(field.data() + at, field.data() + at + digits, value);
    if (error != std::errc{} || end != field.data() + at + digits)
        return std::nullopt;
    return value;
}

// 2026-12-24T10:15:03+08:00 as the local date and time it gives.
std::optional<lxw_datetime> datetime_of(const std::string& field)
{
    const auto year = digits_at(field, 0, 4);
    const auto month = digits_at(field, 5, 2);
    const auto day = digits_at(field, 8, 2);
    const auto hour = digits_at(field, 11, 2);
    const auto minute = digits_at(field, 14, 2);
    const auto second = digits_at(field, 17, 2);
    // `second` is there only when the field has at least 19 characters, so the tests of the values
    // must stay ahead of those that read field[4] to field[16].
    if (!year || !month || !day || !hour || !minute || !second || field[4] != '-' || field[7] != '-'
        || field[10] != 'T' || field[13] != ':' || field[16] != ':')
        return std::nullopt;
    // What follows the seconds is ignored: with +08:00 at its end, 10:15:03 stays 10:15:03.
    return lxw_datetime{*year, *month, *day, *hour, *minute, static_cast<double>(*second)};
}

// The sheet of the history's rows, in the columns of the first header:
// a later file's rows go into them by name.
struct history_sheet {
    lxw_worksheet* sheet = nullptr;
    lxw_format* date = nullptr;
    std::vector<std::string> header;
    // The next row to write. It is 0 until the first header is put, by which put_history_row()
    // tells that header from the rows under it.
    lxw_row_t row = 0;
    std::unordered_set<std::string> earlier_ids; // the tests of the files before
};

// `columns` holds the sheet's column for the field at the same index, so it must be at least as
// long as `fields`. A `finished` that is no date falls through to the number test, and what is no
// number is written as text.
void put_history_row(history_sheet& out, const std::vector<std::string>& fields, std::span<const std::size_t> columns)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (columns[i] == std::string::npos)
            continue;
        const auto column = static_cast<lxw_col_t>(columns[i]);
        const std::string& name = out.header[columns[i]];
        if (name == "finished" && out.row != 0) {
            if (const auto when = datetime_of(fields[i])) {
                lxw_datetime value = *when;
                worksheet_write_datetime(out.sheet, out.row, column, &value, out.date);
                continue;
            }
        }
        // These columns stay text even when they look like numbers: a word or a try of "007" would
        // otherwise become 7.
        const bool words = name == "first_word" || name == "second_word" || name == "kind" || name == "operation"
                           || name == "test" || name.starts_with("try");
        if (!words)
            if (const auto value = number_of(fields[i])) {
                worksheet_write_number(out.sheet, out.row, column, *value, nullptr);
                continue;
            }
        worksheet_write_string(out.sheet, out.row, column, word_as_utf8(unguarded(fields[i])).c_str(), nullptr);
    }
    ++out.row;
}

// Where each field of a file with `header` goes in the sheet; npos for
// a column the sheet has not.
std::vector<std::size_t> columns_of(const history_sheet& out, const std::vector<std::string>& header)
{
    // With a, b, c in the sheet, a file headed c, x, a gets 2, npos, 0: its x is dropped and the
    // sheet's b stays empty.
    std::vector<std::size_t> columns;
    for (const std::string& name : header) {
        const auto found = std::ranges::find(out.header, name);
        columns.push_back(found == out.header.end() ? std::string::npos
                                                    : static_cast<std::size_t>(found - out.header.begin()));
    }
    return columns;
}

// One history's rows: each line that has its header's fields, but for
// those of a test that an earlier file had, a copy of the same test.
void put_history_file(history_sheet& out, std::FILE* in)
{
    std::vector<std::string> header;
    std::vector<std::size_t> columns;
    std::size_t test = std::string::npos;
    std::unordered_set<std::string> ids;
    std::string line;
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
        // A row is handled only at its '\n', so a last line without one is left out.
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (line.ends_with('\r'))
            line.pop_back();
        // After the header, a line that can't be split becomes an empty list, which the comparison
        // of sizes below passes over.
        const std::vector<std::string> fields = csv_fields(line).value_or(std::vector<std::string>{});
        line.clear();
        if (header.empty()) {
            header = fields;
            if (out.header.empty()) {
                out.header = header;
                put_history_row(out, header, columns_of(out, header));
            }
            columns = columns_of(out, header);
            // Without a "test" column this is header.size(), which is never below fields.size()
            // once the sizes agree, so such a file's rows are all put.
            test = static_cast<std::size_t>(std::ranges::find(header, "test") - header.begin());
            continue;
        }
        if (fields.size() != header.size())
            continue;
        if (test < fields.size() && !fields[test].empty()) {
            if (out.earlier_ids.contains(fields[test]))
                continue;
            // Kept apart from earlier_ids until the file ends; added there at once, a test's first
            // row would make its other rows look like copies.
            ids.insert(fields[test]);
        }
        put_history_row(out, fields, columns);
    }
    out.earlier_ids.merge(ids);
}

// The histories' rows, in the order of the files. In a class folder a
// computer may not have written its history yet: a missing one is none.
int write_history(lxw_workbook* book, std::span<const std::string> paths, bool missing_is_none)
{
    history_sheet out{workbook_add_worksheet(book, "history"), workbook_add_format(book), {}, 0, {}};
    format_set_num_format(out.date, "yyyy-mm-dd hh:mm:ss");
    for (const std::string& path : paths) {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        // errno is read straight after fopen(), before another call can change it.
        if (in == nullptr && missing_is_none && errno == ENOENT)
            continue;
        if (in == nullptr) {
            std::fprintf(stderr, "sumdrill: %s: %s\n", visible(path).c_str(), std::strerror(errno));
            return 1;
        }
        put_history_file(out, in);
        std::fclose(in);
    }
    return 0;
}

bool copy_to_output(const std::string& path)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return false;
    char block[1 << 16];
    bool written = true;
    // fwrite() stands before `written` in the condition, so one short write leaves `written` false
    // for good while the loop goes on to the end.
    for (std::size_t got = std::fread(block, 1, sizeof block, in); got != 0; got = std::fread(block, 1, sizeof block, in))
        written = std::fwrite(block, 1, got, stdout) == got && written;
    // fread() gives 0 both at the end and on an error; only ferror() tells them apart.
    written = std::ferror(in) == 0 && written;
    std::fclose(in);
    return std::fflush(stdout) == 0 && written;
}

} // namespace

int export_workbook(std::span<const std::string> files, std::span<const std::string> histories, bool class_folder)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/sumdrill-XXXXXX";
    // mkstemp() puts the name it chose over the X's in `path` itself, so every later use of `path`
    // means the file just made.
    const int made = mkstemp(path.data());
    if (made < 0) {
        std::fprintf(stderr, "sumdrill: a file for the workbook: %s\n", std::strerror(errno));
        return 1;
    }
    // Only the name is needed from here on, as the library opens the file by its path.
    close(made);
    lxw_workbook_options options{};
    // Rows are written out as the sheet grows instead of being held in memory, so a row can't be
    // gone back to once a later one is begun.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    int status = write_records(book, files);
    if (status == 0 && !histories.empty())
        status = write_history(book, histories, class_folder);
    // Closed whatever the status, since closing both finishes the file and frees the book. Its
    // error is told only when nothing failed earlier.
    const lxw_error closed = workbook_close(book);
    if (status == 0 && closed != LXW_NO_ERROR) {
        std::fprintf(stderr, "sumdrill: the workbook: %s\n", lxw_strerror(closed));
        status = 1;
    }
    if (status == 0 && !copy_to_output(path)) {
        std::fprintf(stderr, "sumdrill: standard output: %s\n", std::strerror(errno));
        status = 1;
    }
    // Reached after success and failure alike once the file has been made, so no early return may
    // be put in between.
    std::remove(path.c_str());
    return status;
}

#endif
