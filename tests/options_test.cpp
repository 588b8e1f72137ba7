#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/driver.h"
#include "support/texts.h"

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;

const std::string usage = "usage: sumdrill [options]\n"
                          "Practise adding and subtracting, and keep the scores in a record file.\n"
                          "\n"
                          "options:\n"
                          "  -f, --file=FILE       use FILE as the record file, in place of date.txt\n"
                          "      --export          write every record as CSV (UTF-8) and exit\n"
                          "      --report[=FORMAT] write the class report, as text or html, and exit\n"
                          "      --import=OLDFILE  import the records of the old program's OLDFILE\n"
                          "      --history=FILE    keep every question and try of each test in FILE (CSV)\n"
                          "      --practice        practise the facts a pupil missed, from the --history FILE\n"
                          "      --reset-colors    give the terminal its own colours back and exit\n"
                          "  -h, --help            print this usage and exit\n"
                          "  -V, --version         print the version and exit\n";

struct command_line {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
};

class command_line_run : public testing::TestWithParam<command_line> {};

// Whatever the arguments, the menu's input is waiting: a run that drew the
// menu or took a choice would show it, and a test would touch the file.
TEST_P(command_line_run, answers_on_its_stream_with_its_status_and_touches_no_file)
{
    scratch_dir folder;
    launch_options options;
    options.arguments = GetParam().arguments;
    transcript run = run_piped(folder.path(), "2\n", 10s, options);
    EXPECT_TRUE(run.exit.exited && run.exit.code == GetParam().status) << describe(run.exit);
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

INSTANTIATE_TEST_SUITE_P(
    arguments, command_line_run,
    testing::Values(command_line{"help", {"--help"}, 0, usage, ""},
                    command_line{"help_short", {"-h"}, 0, usage, ""},
                    // What follows help is not looked at.
                    command_line{"help_then_bogus", {"--help", "--bogus"}, 0, usage, ""},
                    command_line{"version", {"--version"}, 0, "sumdrill 1.1.0\n", ""},
                    command_line{"version_short", {"-V"}, 0, "sumdrill 1.1.0\n", ""},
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
                                 "sumdrill: option '--practice' needs '--history=FILE'\n" + usage},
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
                                 "sumdrill: option '--history' is given more than once\n" + usage}),
    case_name);

// The choice of the record file, and the menu as without arguments.
TEST(command_line, file_option_gives_the_record_file)
{
    scratch_dir folder;
    launch_options options;
    options.arguments = {"--file=other.txt"};
    transcript run = run_piped(folder.path(), "3\n0\n", 10s, options);
    EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << describe(run.exit);
    EXPECT_EQ(run.out, repeated(menu_screen(), 2));
    EXPECT_TRUE(std::filesystem::exists(folder / "other.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "date.txt"));
}

} // namespace
