#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "report_fixture.h"
#include "support/cases.h"
#include "support/csv.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/page.h"
#include "support/records.h"
#include "support/text_report.h"

// The record files a report is given: files that can't be read, an output
// that reaches nobody, a short tail, several files at once, an empty file.

namespace {

using ::test_cases::PrintTo;
using namespace std::chrono_literals;

// A file that can't be read: one line naming it and why, exit status 1,
// nothing on standard output. The reason is the system's, and differs
// there for the Windows program.
struct unreadable {
    const char* name;
    const char* file;
    const char* native_reason;
};

const unreadable unreadables[] = {
    {"missing_file", "absent.dat", "No such file or directory"},
    {"missing_folder", "absent/class.dat", "No such file or directory"},
    {"a_folder", "sub", "not a regular file"},
};

const char* const outputs[] = {"--export", "--report", "--report=html"};

class unreadable_files : public reports, public testing::WithParamInterface<unreadable> {};

TEST_P(unreadable_files, give_one_line_and_status_1)
{
    std::filesystem::create_directory(folder / "sub");
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        transcript result = run({"-f", GetParam().file, output});
        EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
        EXPECT_EQ(result.out, "");
        const std::string start = "sumdrill: " + std::string(GetParam().file) + ": ";
        if (native_program()) {
            EXPECT_EQ(result.err, start + GetParam().native_reason + "\n");
        }
        EXPECT_TRUE(result.err.starts_with(start) && result.err.size() > start.size() + 1
                    && result.err.find('\n') == result.err.size() - 1)
            << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(files, unreadable_files, testing::ValuesIn(unreadables), case_name);

TEST_F(reports, unreadable_for_its_user)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    folder.write("class.dat", fixture_file());
    std::filesystem::permissions(folder / "class.dat", std::filesystem::perms::none);
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        launch_options options;
        options.unprivileged = true;
        options.arguments = {"-f", "class.dat", output};
        transcript result = run_piped(folder.path(), "", 20s, options);
        EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
        EXPECT_EQ(result.err, "sumdrill: class.dat: Permission denied\n");
    }
}

// Output that reaches nobody is no success: a full disk, or a standard
// output closed at the start, which the null device stood in for (an
// output once wrote there and ended with status 0).
TEST_F(reports, output_that_reaches_nobody_gives_status_1)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    folder.write("class.dat", fixture_file());
    const struct {
        const char* name;
        void (*before_exec)();
        const char* err;
    } cases[] = {
        {"full disk",
         [] {
             const int full = open("/dev/full", O_WRONLY);
             if (full < 0 || dup2(full, STDOUT_FILENO) < 0)
                 _exit(125);
         },
         "sumdrill: standard output: No space left on device\n"},
        {"closed", [] { close(STDOUT_FILENO); }, "sumdrill: standard output: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        for (const char* output : outputs) {
            SCOPED_TRACE(std::string(c.name) + " " + output);
            launch_options options;
            options.arguments = {"-f", "class.dat", output};
            options.before_exec = c.before_exec;
            transcript result = run_piped(folder.path(), "", 20s, options);
            EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
            EXPECT_EQ(result.err, c.err);
        }
    }
}

// A piece shorter than a record at the end is left out, with one line
// that says so; the records before it are all there. An empty file is
// no error: its report says there are no tests.
TEST_F(reports, short_tail_is_left_out_with_a_note)
{
    folder.write("class.dat", fixture_file() + "12345");
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        transcript result = run({"-f", "class.dat", output});
        EXPECT_TRUE(exited_cleanly(result.exit)) << describe(result.exit);
        EXPECT_EQ(result.err, "sumdrill: class.dat: the last 5 bytes are less than a record and were left out\n");
        EXPECT_NE(result.out.find("2147483647"), std::string::npos) << result.out;
    }
    transcript csv = run({"-f", "class.dat", "--export"});
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), static_cast<long>(fixture().size() + 1));
}

// Two classes and three (the third an empty file): each file's part is
// its own report's, the part of all of them is the report of one file
// that holds them all, the table is each file's table after the file's
// name, and the export is each file's export with the file's name at the
// end of each line.
struct several_files {
    const char* name;
    std::vector<std::string> files;
};

const std::map<std::string, std::vector<stored_record>> classes = {
    {"4a.dat", {{"Wang", 1, 84, "4a"}, {"Li", 2, 51, "4a"}, {"Wang", 1, 64, "4a"}, {"Zhao", 3, 90, "4a"}}},
    {"4b.dat", {{"Sun", 11, 70, "4b"}, {"Zhou", 12, 45, "4b"}, {"Li", 2, 99, "4b"}}},
    {"4c.dat", {}},
};

const several_files several_file_cases[] = {
    {"two", {"4a.dat", "4b.dat"}},
    {"three_one_of_them_empty", {"4a.dat", "4b.dat", "4c.dat"}},
};

class several_record_files : public reports, public testing::WithParamInterface<several_files> {};

TEST_P(several_record_files, have_a_part_each_and_one_of_them_all)
{
    std::vector<std::string> arguments;
    std::vector<stored_record> all;
    for (const std::string& file : GetParam().files) {
        folder.write(file, file_of(classes.at(file)));
        arguments.insert(arguments.end(), {"-f", file});
        all.insert(all.end(), classes.at(file).begin(), classes.at(file).end());
    }
    folder.write("all.dat", file_of(all));
    arguments.push_back("--report");
    const std::string report = output_of(arguments, {{"LC_ALL", "C.UTF-8"}});

    const text_report together = read_text_report(report);
    std::size_t row = 0;
    for (const std::string& file : GetParam().files) {
        SCOPED_TRACE(file);
        const std::string own = output_of({"-f", file, "--report"}, {{"LC_ALL", "C.UTF-8"}});
        EXPECT_EQ(part_of(report, "Record file: " + file), part_of(own, "Record file: " + file)) << report;
        for (std::vector<std::string> cells : read_text_report(own).table) {
            cells.insert(cells.begin(), file);
            ASSERT_LT(row, together.table.size()) << report;
            EXPECT_EQ(together.table[row++], cells);
        }
    }
    EXPECT_EQ(row, together.table.size()) << report;
    const std::string one = output_of({"-f", "all.dat", "--report"}, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(part_of(report, "All files"), part_of(one, "Record file: all.dat")) << report;

    arguments.back() = "--export";
    std::string csv = as_sent(output_of(arguments));
    std::string wanted = "first_word,number,second_word,score,file\r\n";
    for (const std::string& file : GetParam().files) {
        std::string own = as_sent(output_of({"-f", file, "--export"}));
        own.erase(0, own.find("\r\n") + 2);
        for (std::size_t at = 0; (at = own.find("\r\n", at)) != std::string::npos; at += file.size() + 3)
            own.insert(at, "," + file);
        wanted += own;
    }
    if (windows_program()) {
        EXPECT_TRUE(csv.starts_with(bom));
        csv.erase(0, bom.size());
    }
    EXPECT_EQ(csv, wanted);
}

INSTANTIATE_TEST_SUITE_P(classes, several_record_files, testing::ValuesIn(several_file_cases), case_name);

TEST_F(reports, empty_file_has_no_tests)
{
    folder.write("date.txt", "");
    const std::string text = output_of({"--report"});
    EXPECT_EQ(text, "Class report\nRecord file: date.txt\nNo tests in the file.\n");
    const std::string html = output_of({"--report=html"});
    const parsed_page page(html);
    ASSERT_TRUE(page.ok());
    expect_only_the_pages_own_markup(page);
    bool says_so = false;
    for (xmlNode* p : page.find("p"))
        says_so = says_so || parsed_page::text_of(p) == "No tests in the file.";
    EXPECT_TRUE(says_so) << html;
    EXPECT_TRUE(page.find("rect", "bar").empty());
}

} // namespace
