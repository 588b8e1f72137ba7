#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mastery/fact_memory.h"

// What the command line asks for. Without arguments: the menu, on
// date.txt in the current folder.
enum class command {
    menu,
    help,
    version,
    export_records, // CSV of every record
    report_text,    // the class report in the console
    report_html,    // the class report as a web page
    import_records, // --import=OLDFILE
    practice,       // --practice, of the facts the history shows due
    progress,       // --progress, what the history shows a pupil knows
    reset_colours,  // the terminal's own colours back
};

struct options {
    command what = command::menu;
    std::vector<std::string> record_files; // empty: the default; more than one only for the outputs
    std::string old_file;    // for import_records
    bool resume = false;     // --resume: an import cut short goes on with OLDFILE changed since
    std::string history_file; // --history=FILE; empty: no history
    std::vector<std::string> history_files; // each --history, for a report of several files: one, or one per file
    std::string roster_file;  // --roster=FILE, for a report; empty: none
    bool workbook = false;    // --export=xlsx
    std::string class_folder; // --class=DIR; empty: none
    int fluent_seconds = default_fluent_seconds; // --fluent-seconds=N; 0 when N was refused
    std::string fluent_seconds_given;
    std::optional<std::int32_t> student; // --student=N, for one pupil's page
    bool student_refused = false;        // N was no student number
    bool plain = false;       // --plain: lines only, for a screen reader
};

struct parsed_options {
    options chosen;
    std::string error; // one line naming the argument at fault; empty when all were good
};

// `arguments` are the program's arguments, without its name.
parsed_options parse_options(std::span<char* const> arguments);

// The usage: the synopsis and one line for each option.
void print_usage(std::FILE* out);
