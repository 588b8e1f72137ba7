/*
 * Runs the program with different command lines and checks its exit status, both output streams
 * and the files it leaves. A table of cases covers the options that answer and exit and the
 * command lines that are refused; separate tests cover input left unread and the choice of the
 * record file. Another test turns the help text and the manual's OPTIONS section into lists of
 * option forms, through usage_forms and manual_forms, and compares the two. A change to an
 * option's spelling therefore has to reach the program, the usage text here and the manual
 * together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/driver.h"
#include "support/texts.h"

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;

// Compared byte for byte, on standard output for help and after the message on standard error for
// a refused command line. The layout matters as well: usage_forms takes a line as an option when
// its first character after the spaces is a dash, and takes two spaces as the end of the forms. A
// description line that began with a dash, or a form with only one space after it, would upset the
// comparison with the manual.
const std::string usage = "usage: sumdrill [options]\n"
                          "Practise adding and subtracting, and keep the scores in a record file.\n"
                          "\n"
                          "options:\n"
                          "  -f FILE, --file=FILE, --file FILE\n"
                          "                        use FILE as the record file, in place of date.txt\n"
                          "      --export[=FORMAT]\n"
                          "                        write every record as csv (UTF-8) or an xlsx workbook, and exit\n"
                          "                        (FORMAT with '=' only: --export=FORMAT)\n"
                          "      --report[=FORMAT]\n"
                          "                        write the class report, as text or html, and exit\n"
                          "                        (FORMAT with '=' only: --report=FORMAT)\n"
                          "      --import=OLDFILE, --import OLDFILE\n"
                          "                        import the records of the old program's OLDFILE\n"
                          "      --resume          with --import: finish one cut short, OLDFILE changed\n"
                          "      --history=HISTORY, --history HISTORY\n"
                          "                        keep each test's questions and tries in HISTORY (CSV)\n"
                          "      --roster=ROSTER, --roster ROSTER\n"
                          "                        with --report: the class list (CSV: number,name[,class])\n"
                          "      --class=DIR, --class DIR\n"
                          "                        use the class folder DIR, shared by many computers\n"
                          "      --practice        practise the facts due, as the --history file says\n"
                          "      --progress        show a pupil what they know, as the --history file says\n"
                          "      --fluent-seconds=N, --fluent-seconds N\n"
                          "                        fluent: right at once within N seconds (1 to 30; 3)\n"
                          "      --plain           lines only, for screen readers and braille displays\n"
                          "      --student=N, --student N\n"
                          "                        with --report=html: the page of student number N only\n"
                          "      --reset-colors    give the terminal its own colours back and exit\n"
                          "  -h, --help            print this usage and exit\n"
                          "  -V, --version         print the version and exit\n";

// One run and what it must give. The arguments go in without the program's name. GoogleTest needs
// the names that case_name gives to be unique within the suite and made of letters, digits and
// underscores, so a new case needs a name of its own.
struct command_line {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
};

// Holds no state: the folder is made in the test body, so no case sees what another left.
class command_line_run : public testing::TestWithParam<command_line> {};

// Whatever the arguments, the menu's input is waiting: a run that drew the
// menu or took a choice would show it, and a test would touch the file.
TEST_P(command_line_run, answers_on_its_stream_with_its_status_and_touches_no_file)
{
    scratch_dir folder;
    launch_options options;
    options.arguments = GetParam().arguments;
    transcript run = run_piped(folder.path(), "2\n", 10s, options);
    // Looks at exited as well as the code, so that a run ended in some other way can't pass on its
    // code alone. exited_cleanly isn't used here, since a refused command line is meant to end
    // with status 1.
    EXPECT_TRUE(run.exit.exited && run.exit.code == GetParam().status) << describe(run.exit);
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, GetParam().err);
    // Checks the whole folder rather than date.txt, because many cases name other files. With -f
    // other.txt -x, for instance, the good option comes first, and still other.txt must not be
    // created before the bad one is refused.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// Cases with status 0 leave standard error empty; those with status 1 leave standard output empty
// and put one message and the whole usage on standard error. Where several things are wrong, the
// expected text also fixes which is reported: --practice --history complains of the missing
// argument, not of a missing history. The option named first in a conflict isn't simply the later
// one: --history is named both after --export and before --import. Two histories for two record
// files match in number, yet the export refuses them as given more than once.
INSTANTIATE_TEST_SUITE_P(
    arguments, command_line_run,
    testing::Values(command_line{"help", {"--help"}, 0, usage, ""},
                    command_line{"help_short", {"-h"}, 0, usage, ""},
                    // What follows help is not looked at.
                    command_line{"help_then_bogus", {"--help", "--bogus"}, 0, usage, ""},
                    command_line{"version", {"--version"}, 0, "sumdrill 1.3.1\n", ""},
                    command_line{"version_short", {"-V"}, 0, "sumdrill 1.3.1\n", ""},
                    // What ends the reading of the options ends it before a bogus one;
                    // a short option that takes no argument takes nothing joined on.
                    command_line{"version_then_bogus", {"--version", "--bogus"}, 0, "sumdrill 1.3.1\n", ""},
                    command_line{"help_with_a_letter_joined", {"-hx"}, 1, "", "sumdrill: unknown option '-hx'\n" + usage},
                    // Through a pipe there is no terminal to give colours to.
                    command_line{"reset_colors_through_a_pipe", {"--reset-colors"}, 0, "", ""},
                    command_line{"bogus_long", {"--bogus"}, 1, "", "sumdrill: unknown option '--bogus'\n" + usage},
                    command_line{"bogus_short", {"-x"}, 1, "", "sumdrill: unknown option '-x'\n" + usage},
                    command_line{"plain_word", {"word"}, 1, "", "sumdrill: unexpected argument 'word'\n" + usage},
                    command_line{"bogus_after_a_good_one", {"-f", "other.txt", "-x"}, 1, "",
                                 "sumdrill: unknown option '-x'\n" + usage},
                    command_line{"argument_to_help", {"--help=x"}, 1, "",
                                 "sumdrill: option '--help' takes no argument\n" + usage},
                    command_line{"file_without_its_name", {"-f"}, 1, "",
                                 "sumdrill: option '-f' needs an argument\n" + usage},
                    command_line{"report_in_an_unknown_format", {"--report=pdf"}, 1, "",
                                 "sumdrill: option '--report' takes text or html, not 'pdf'\n" + usage},
                    // Its format is never the next word, which may be a file.
                    command_line{"report_format_as_the_next_word", {"--report", "html"}, 1, "",
                                 "sumdrill: unexpected argument 'html'\n" + usage},
                    command_line{"two_outputs_at_once", {"--export", "--report=html"}, 1, "",
                                 "sumdrill: option '--report' can't be used with '--export'\n" + usage},
                    command_line{"export_then_import", {"--export", "--import=old.txt"}, 1, "",
                                 "sumdrill: option '--import' can't be used with '--export'\n" + usage},
                    command_line{"practice_without_a_history", {"--practice"}, 1, "",
                                 "sumdrill: option '--practice' needs '--history=HISTORY'\n" + usage},
                    command_line{"resume_without_an_import", {"--resume"}, 1, "",
                                 "sumdrill: option '--resume' needs '--import=OLDFILE'\n" + usage},
                    command_line{"resume_with_the_export", {"--export", "--resume"}, 1, "",
                                 "sumdrill: option '--resume' needs '--import=OLDFILE'\n" + usage},
                    command_line{"history_without_its_file", {"--practice", "--history"}, 1, "",
                                 "sumdrill: option '--history' needs an argument\n" + usage},
                    command_line{"history_with_an_empty_name", {"--history=", "--practice"}, 1, "",
                                 "sumdrill: option '--history' needs an argument\n" + usage},
                    command_line{"practice_and_a_report", {"--history=h.csv", "--practice", "--report"}, 1, "",
                                 "sumdrill: option '--report' can't be used with '--practice'\n" + usage},
                    command_line{"file_named_empty", {"-f", ""}, 1, "",
                                 "sumdrill: option '-f' needs an argument\n" + usage},
                    command_line{"file_named_empty_joined", {"--file="}, 1, "",
                                 "sumdrill: option '--file' needs an argument\n" + usage},
                    // The second of two must not quietly win over the first.
                    command_line{"file_twice", {"-f", "a.txt", "-f", "b.txt"}, 1, "",
                                 "sumdrill: option '-f' is given more than once\n" + usage},
                    command_line{"file_twice_short_then_long", {"-fa.txt", "--file=b.txt"}, 1, "",
                                 "sumdrill: option '--file' is given more than once\n" + usage},
                    // Several record files are for the teachers' outputs only.
                    command_line{"file_twice_for_the_import", {"-f", "a.txt", "--import=old.txt", "--file=b.txt"}, 1,
                                 "", "sumdrill: option '--file' is given more than once\n" + usage},
                    command_line{"import_twice", {"--import=a.old", "--import=b.old"}, 1, "",
                                 "sumdrill: option '--import' is given more than once\n" + usage},
                    command_line{"export_twice", {"--export", "--export"}, 1, "",
                                 "sumdrill: option '--export' is given more than once\n" + usage},
                    command_line{"report_twice_in_two_formats", {"--report", "--report=html"}, 1, "",
                                 "sumdrill: option '--report' is given more than once\n" + usage},
                    command_line{"history_twice", {"--history=a.csv", "--history=b.csv"}, 1, "",
                                 "sumdrill: option '--history' is given more than once\n" + usage},
                    // A report takes one history, or one for each record file.
                    command_line{"history_twice_for_one_file", {"--report", "--history=a.csv", "--history=b.csv"}, 1,
                                 "",
                                 "sumdrill: option '--history' is given 2 times for 1 record file: give it once, or "
                                 "once for each '-f'\n" + usage},
                    command_line{"history_twice_for_three_files",
                                 {"-f", "a", "-f", "b", "-f", "c", "--report=html", "--history=a.csv", "--history=b.csv"},
                                 1, "",
                                 "sumdrill: option '--history' is given 2 times for 3 record files: give it once, or "
                                 "once for each '-f'\n" + usage},
                    command_line{"history_twice_for_the_export", {"-f", "a", "-f", "b", "--export", "--history=a.csv",
                                                                  "--history=b.csv"},
                                 1, "", "sumdrill: option '--history' is given more than once\n" + usage},
                    command_line{"export_in_an_unknown_format", {"--export=ods"}, 1, "",
                                 "sumdrill: option '--export' takes csv or xlsx, not 'ods'\n" + usage},
                    command_line{"roster_without_a_report", {"--roster=class.csv"}, 1, "",
                                 "sumdrill: option '--roster' needs '--report'\n" + usage},
                    command_line{"roster_with_the_export", {"--export", "--roster=class.csv"}, 1, "",
                                 "sumdrill: option '--roster' needs '--report'\n" + usage},
                    command_line{"roster_twice", {"--report", "--roster=a.csv", "--roster=b.csv"}, 1, "",
                                 "sumdrill: option '--roster' is given more than once\n" + usage},
                    // Given where it is not used, it would be ignored without a word.
                    command_line{"history_with_the_export", {"--export", "--history=h.csv"}, 1, "",
                                 "sumdrill: option '--history' can't be used with '--export'\n" + usage},
                    command_line{"history_before_the_import", {"--history=h.csv", "--import=old.txt"}, 1, "",
                                 "sumdrill: option '--history' can't be used with '--import'\n" + usage},
                    command_line{"history_with_reset_colors", {"--reset-colors", "--history", "h.csv"}, 1, "",
                                 "sumdrill: option '--history' can't be used with '--reset-colors'\n" + usage}),
    case_name);

// The forms each option is listed with: those of the usage, from each line
// that starts with an option up to two spaces or the line's end.
std::vector<std::string> usage_forms(const std::string& help)
{
    std::vector<std::string> forms;
    // Starts at the options heading, so nothing above it can count as a form. If the heading is
    // missing, find gives npos and substr throws std::out_of_range, which fails the test instead
    // of giving an empty list.
    std::istringstream lines(help.substr(help.find("options:\n")));
    for (std::string line; std::getline(lines, line);) {
        // Passes over blank lines, the heading itself and the lines that carry on a description,
        // including those that open with a bracket, such as (FORMAT with '=' only:
        // --report=FORMAT).
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] != '-')
            continue;
        // For the --help line, start is 2 and the two spaces after the word end the text, which
        // leaves "-h, --help". When there are no two spaces, the count is npos less start, and
        // substr stops at the line's end.
        const std::string listed = line.substr(start, line.find("  ", start) - start);
        // comma starts at 0 so that the body runs at least once. In "-f FILE, --file=FILE, --file
        // FILE" the commas are at 7 and 20, so the forms start at 0, 9 and 22. The last search
        // gives npos, the last form runs to the end and the loop stops; the value that at wraps
        // round to is never used.
        for (std::size_t at = 0, comma = 0; comma != std::string::npos; at = comma + 2) {
            comma = listed.find(", ", at);
            forms.push_back(listed.substr(at, comma - at));
        }
    }
    return forms;
}

// And those of the manual: the items of the OPTIONS list, in the words the
// manual's macros make of them (Fl for a dash, Ns for no space, Op for
// brackets, a comma between forms), with each argument in capitals as the
// usage writes it.
std::vector<std::string> manual_forms(std::istream& manual)
{
    std::vector<std::string> forms;
    bool in_options = false;
    int depth = 0;
    for (std::string line; std::getline(manual, line);) {
        // Any other section heading switches this off again, so lists elsewhere in the manual add
        // no forms.
        if (line.starts_with(".Sh "))
            in_options = line == ".Sh OPTIONS";
        if (!in_options)
            continue;
        // Counts the lists that are open. An item counts at depth 1 only, so the items of a list
        // nested in an option's description aren't taken for options.
        depth += line.starts_with(".Bl ") ? 1 : line.starts_with(".El") ? -1 : 0;
        if (depth != 1 || !line.starts_with(".It "))
            continue;
        std::istringstream words(line.substr(4));
        std::string form;
        std::string closing;
        // True while the next word is to follow without a space: at the start of a form, and after
        // Ns or Op.
        bool glued = true;
        // Stores the form built so far and resets the state for the next one. Brackets opened by
        // Op are closed only here, so they reach to the end of the form. From the words Fl
        // \-report Ns Op = Ns Ar format, form grows to "--report", "--report[", "--report[=" and
        // "--report[=FORMAT", and closing adds the last bracket.
        auto finish = [&] {
            forms.push_back(form + closing);
            form.clear();
            closing.clear();
            glued = true;
        };
        for (std::string word; words >> word;) {
            if (word == ",") {
                finish();
                continue;
            }
            // These two are macros and not text, so they must not reach form as words. Op opens
            // its bracket after a space unless an Ns came just before it.
            if (word == "Ns" || word == "Op") {
                if (word == "Op") {
                    form += glued ? "[" : " [";
                    closing += ']';
                }
                glued = true;
                continue;
            }
            std::string shown;
            // Takes the one word after the macro as its argument: Fl f Ar file gives "-f" and then
            // " FILE", which makes "-f FILE".
            if (word == "Fl" || word == "Ar") {
                std::string next;
                words >> next;
                // The manual may write a dash as \- where the usage has a plain one. Each
                // replacement takes away one backslash, so the loop ends.
                for (std::size_t dash; (dash = next.find("\\-")) != std::string::npos;)
                    next.replace(dash, 2, "-");
                // The lambda takes unsigned char because toupper is undefined for negative values
                // other than EOF, which a plain char can hold.
                if (word == "Ar")
                    std::ranges::transform(next, next.begin(), [](unsigned char c) { return std::toupper(c); });
                shown = word == "Fl" ? "-" + next : next;
            } else {
                shown = word;
            }
            form += (glued ? "" : " ") + shown;
            glued = false;
        }
        // No comma follows the last form of an item, so it is stored here.
        finish();
    }
    return forms;
}

// Help and manual list the same ways of writing each option.
TEST(command_line, help_lists_the_forms_that_the_manual_lists)
{
    std::ifstream manual(SUMDRILL_MANUAL);
    // Stops at once if the manual can't be opened; otherwise its empty list would be reported as a
    // difference in the forms.
    ASSERT_TRUE(manual) << SUMDRILL_MANUAL;
    const std::vector<std::string> documented = manual_forms(manual);
    scratch_dir folder;
    launch_options options;
    options.arguments = {"--help"};
    transcript run = run_piped(folder.path(), "", 10s, options);
    ASSERT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
    // Compares order and repeats too, so an option moved in one text has to move in the other. Two
    // empty lists would be equal as well; the counts below, which want certain forms exactly once,
    // catch that.
    EXPECT_EQ(usage_forms(run.out), documented);
    // What the usage says of each form holds: the long options' arguments
    // may follow as the next word, but for the one that is optional.
    EXPECT_EQ(std::ranges::count(documented, std::string("--file FILE")), 1);
    EXPECT_EQ(std::ranges::count(documented, std::string("--report[=FORMAT]")), 1);
    // Goes with the case report_format_as_the_next_word, where html after --report is refused as
    // an unexpected argument: neither text may promise that form.
    EXPECT_EQ(std::ranges::count(documented, std::string("--report FORMAT")), 0);
}

// A program that ends without reading its input, with more of it waiting
// than a pipe holds: the driver's writes then find the pipe closed, which
// the test observes rather than dies of.
TEST(command_line, help_leaves_a_long_input_unread)
{
    scratch_dir folder;
    launch_options options;
    options.arguments = {"--help"};
    // 1 << 20 is 1,048,576 bytes, while a Linux pipe holds 65,536 by default, so the driver can't
    // have handed everything over when the program ends.
    transcript run = run_piped(folder.path(), std::string(1 << 20, '\n'), 10s, options);
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
    // The refused input must not cost any output: the usage still has to arrive whole.
    EXPECT_EQ(run.out, usage);
    EXPECT_TRUE(run.input_refused);
}

// The choice of the record file, and the menu as without arguments.
TEST(command_line, file_option_gives_the_record_file)
{
    scratch_dir folder;
    launch_options options;
    options.arguments = {"--file=other.txt"};
    // Choice 3 creates an empty record file where there is none, so the name of the file that
    // appears shows which one the program uses. The menu is drawn once before the 3 and once
    // before the 0.
    transcript run = run_piped(folder.path(), "3\n0\n", 10s, options);
    EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << describe(run.exit);
    EXPECT_EQ(run.out, repeated(menu_screen(), 2));
    EXPECT_TRUE(std::filesystem::exists(folder / "other.txt"));
    // Checked as well as other.txt, since a program that created both files would pass the line
    // above.
    EXPECT_FALSE(std::filesystem::exists(folder / "date.txt"));
}

} // namespace
