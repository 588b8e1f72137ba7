#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "screens/test.h"
#include "screens/clear.h"
#include "reports/export.h"
#include "reports/files_read.h"
#include "records/import.h"
#include "records/record_file.h"
#include "reports/report.h"
#include "reports/student_page.h"
#include "reports/workbook.h"
#include "screens/search.h"
#include "console/encoding.h"
#include "console/input.h"
#include "console/terminal.h"
#include "screens/menu.h"
#include "screens/practice.h"
#include "screens/progress.h"
#include "history/history_file.h"
#include "history/history_reader.h"
#include "records/class_folder.h"
#include "app/options.h"
#include "app/standard_streams.h"
#include "console/visible.h"

namespace {

// Returns the choice typed at the menu, or nothing for a choice that is
// not a number at all. Unlike every other screen's reads, the end of the
// input here counts as choosing 0: the menu is where the program ends
// anyway, and at the menu nothing is half done.
std::optional<int> read_choice()
{
    number_read choice = read_number();
    switch (choice.status) {
    case read_status::ok:
        return choice.value;
    case read_status::end_of_input:
        return 0;
    case read_status::not_a_number:
        drop_line();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// After a test, its rows in the history, when there is one: a history
// that can't be written ends the run, its record kept.
void keep_test(const finished_test& done, const std::string& history)
{
    if (history.empty() || !done.recorded)
        return;
    const history_entry entry{done.record.number, done.record.text1, done.record.text2, false, done.questions};
    if (!keep_in_history(history, entry))
        std::exit(1);
}

// The menu's files: the record file and the history, or this computer's
// in a class folder, with every computer's for the search.
struct menu_files {
    std::string records;
    std::string history;
    const class_files* folder = nullptr;
};

int run_menu(const menu_files& files)
{
    const std::string& record_path = files.records;
    const std::string& history = files.history;
    int test_count = 0;

    menu();
    for (std::optional<int> choice = read_choice(); choice != 0; choice = read_choice()) {
        switch (choice.value_or(-1)) {
        case 1:
            help();
            break;
        case 2:
            keep_test(CS(record_path, test_count), history);
            ++test_count;
            break;
        case 3:
            if (files.folder)
                clear_own_file(record_path);
            else
                del(record_path);
            break;
        case 4:
            if (files.folder)
                search_class_folder(files.folder->record_files);
            else
                sda(record_path);
            break;
        default:
            break;
        }
        wait_for_key();
        menu();
    }
    return 0;
}

// A report reaches a terminal as wide as it is, and anything else as 80
// columns.
int report_columns()
{
    constexpr int usual_columns = 80;
    const int columns = output_columns();
    return columns > 0 ? columns : usual_columns;
}

// The records are in the file once it is told, whether its lines can be
// written or not: a status of failure would have them imported again.
void tell_imported(const std::string& record_path, const std::string& old_file, const import_result& imported)
{
    std::printf("%llu record%s added to %s\n", static_cast<unsigned long long>(imported.added),
                imported.added == 1 ? "" : "s", visible(record_path).c_str());
    if (imported.present != 0)
        std::printf("%llu record%s of %s %s there already, from the same import cut short\n",
                    static_cast<unsigned long long>(imported.present), imported.present == 1 ? "" : "s",
                    visible(old_file).c_str(), imported.present == 1 ? "was" : "were");
    // Killed before these lines are out, the user would run it again.
    std::fflush(stdout);
}

// The export or a report, of each record file named once.
int teachers_output(const options& chosen, std::span<const std::string> named)
{
    const std::vector<std::string> files = record_files_to_read(named);
    if (chosen.what == command::export_records)
        return chosen.workbook ? export_workbook(files, std::span(&chosen.history_file, chosen.history_file.empty() ? 0 : 1))
                               : export_records(files);
    return print_report(chosen.what == command::report_html ? report_format::html : report_format::text, files,
                        report_columns(), chosen.history_files, chosen.roster_file, chosen.fluent_seconds);
}

int import_command(const std::string& record_path, const std::string& old_file, bool resume)
{
    const import_result imported = import_old_records(
        record_path, old_file, [&](const import_result& done) { tell_imported(record_path, old_file, done); },
        resume);
    if (imported.failed) {
        std::fprintf(stderr, "sumdrill: %s\n", visible(imported.failed.why()).c_str());
        return 1;
    }
    return 0;
}

// The export and the reports check their own output, and the import's
// status says whether records were added, and nothing else, or they would
// be imported again. An output that was closed at the start reaches
// nobody: false, after one line on standard error.
bool output_fits(const options& chosen)
{
    if (chosen.what == command::menu || chosen.what == command::practice || chosen.what == command::progress
        || chosen.what == command::help || chosen.what == command::version)
        check_output_at_exit();
    const bool writes_output = chosen.what == command::export_records || chosen.what == command::report_text
                               || chosen.what == command::report_html;
    if (writes_output && started_without_output()) {
        std::fprintf(stderr, "sumdrill: standard output: %s\n", std::strerror(EBADF));
        return false;
    }
    return true;
}

// A history that is none, or a record file under another name, is refused
// before anything is asked.
bool history_fits(const options& chosen, const std::vector<std::string>& record_files)
{
    if (chosen.history_file.empty())
        return true;
    const std::string why = history_refusal(chosen.history_file, record_files);
    if (why.empty())
        return true;
    std::fprintf(stderr, "sumdrill: %s: %s\n", visible(chosen.history_file).c_str(), why.c_str());
    return false;
}

// A run with --class=DIR: the same commands on the class folder's files.
int run_in_class_folder(const options& chosen)
{
    const std::string& folder = chosen.class_folder;
    if (const std::string refusal = class_folder_refusal(folder); !refusal.empty()) {
        std::fprintf(stderr, "sumdrill: %s: %s\n", visible(folder).c_str(), refusal.c_str());
        return 1;
    }
    const own_files own = own_files_of(folder);
    class_files all;
    std::string why;
    if (!list_class_folder(folder, all, why)) {
        std::fprintf(stderr, "sumdrill: %s: %s\n", visible(folder).c_str(), why.c_str());
        return 1;
    }
    if (chosen.what == command::export_records || chosen.what == command::report_text
        || chosen.what == command::report_html)
        warn_of_records_kept_aside(all.record_files);
    switch (chosen.what) {
    case command::export_records:
        return chosen.workbook ? export_workbook(all.record_files, all.histories, true) : export_records(all.record_files);
    case command::report_text:
        return print_class_report(report_format::text, all, report_columns(), chosen.fluent_seconds);
    case command::report_html:
        return print_class_report(report_format::html, all, report_columns(), chosen.fluent_seconds);
    case command::import_records:
        return import_command(own.records, chosen.old_file, chosen.resume);
    case command::practice:
        return practice(own.history, chosen.fluent_seconds, all.histories, folder);
    case command::progress:
        return progress(folder, chosen.fluent_seconds, all.histories);
    default:
        break;
    }
    // The search looks through this computer's file too, made or not.
    if (std::ranges::find(all.record_files, own.records) == all.record_files.end())
        all.record_files.push_back(own.records);
    return run_menu({own.records, own.history, &all});
}

} // namespace

namespace {

// Runs the command chosen, on the record files named or date.txt.
int run_command(const options& chosen, const std::vector<std::string>& record_files)
{
    switch (chosen.what) {
    case command::help:
        print_usage(stdout);
        return 0;
    case command::version:
        std::puts("sumdrill " SUMDRILL_VERSION);
        return 0;
    case command::export_records:
    case command::report_text:
    case command::report_html:
        if (chosen.student)
            return print_student_page(chosen.history_file, *chosen.student, chosen.fluent_seconds);
        return teachers_output(chosen, record_files);
    case command::import_records:
        return import_command(record_files.front(), chosen.old_file, chosen.resume);
    case command::practice:
        return practice(chosen.history_file, chosen.fluent_seconds);
    case command::progress:
        return progress(chosen.history_file, chosen.fluent_seconds);
    case command::reset_colours:
        reset_colours();
        return 0;
    case command::menu:
        break;
    }
    return run_menu({record_files.front(), chosen.history_file, nullptr});
}

} // namespace

int main(int argc, char** argv)
{
    open_missing_standard_streams();
    choose_console_encoding();
    const parsed_options parsed = parse_options(std::span<char* const>(argv, argc).subspan(argc > 0 ? 1 : 0));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "sumdrill: %s\n", visible(parsed.error).c_str());
        print_usage(stderr);
        return 1;
    }
    const options& chosen = parsed.chosen;
    if (chosen.plain)
        use_plain_output();
    const std::vector<std::string> record_files
        = chosen.record_files.empty() ? std::vector<std::string>{default_record_file} : chosen.record_files;
    if (!output_fits(chosen) || !history_fits(chosen, record_files))
        return 1;

    if (!chosen.class_folder.empty() && chosen.what != command::help && chosen.what != command::version
        && chosen.what != command::reset_colours)
        return run_in_class_folder(chosen);
    return run_command(chosen, record_files);
}
