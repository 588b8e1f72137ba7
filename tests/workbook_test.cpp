#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "records/class_folder.h"
#include "support/command.h"
#include "support/csv.h"
#include "support/driver.h"
#include "support/records.h"
#include "support/report_runs.h"

// The workbook (--export=xlsx): read back by LibreOffice, converted to
// CSV, and by a reader of its own (openpyxl), which finds each cell's
// type; and refused, in one line, by a build without its library, as the
// Windows one is.

namespace {

bool have(const char* command)
{
    return std::system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

class workbook : public report_runs {
protected:
    void SetUp() override
    {
        if (windows_program() || !SUMDRILL_TEST_WORKBOOK)
            GTEST_SKIP() << "a build without the workbook library (Debian package libxlsxwriter-dev)";
        folder.write("4a.dat", file_of({{"王芳", 4711, 50, "=SUM(A1)"}, {"Li", 4712, 85, "4a"}}));
        folder.write("4b.dat", file_of({{"Zhao", -3, 100, "4b"}}));
        folder.write("class.csv", file_bytes(std::string(SUMDRILL_HISTORY_FILES) + "/class.csv"));
        const std::string book = output_of({"-f", "4a.dat", "-f", "4b.dat", "--export=xlsx", "--history=class.csv"});
        folder.write("class.xlsx", book);
    }

    // Runs `command` in the folder, bounded, its output into `out`.
    std::string run_tool(const std::string& command, const std::string& out)
    {
        const std::string line = "cd '" + folder.path().string() + "' && HOME='" + folder.path().string()
                                 + "' timeout 120 " + command + " >'" + out + "' 2>tool.log";
        EXPECT_EQ(std::system(line.c_str()), 0) << line << "\n" << folder.read("tool.log");
        return folder.read(out);
    }
};

// LibreOffice opens it with no question asked, and its CSV of the records
// is the export's: text quoted, numbers bare, the words in UTF-8; the
// export's guard before a word that looks like a formula is the CSV's
// own, as the workbook holds the word as text.
TEST_F(workbook, libreoffice_reads_the_records_as_the_export_has_them)
{
    if (!have("soffice"))
        GTEST_SKIP() << "no soffice on PATH (Debian package libreoffice-calc-nogui)";
    run_tool("soffice --headless -env:UserInstallation=file://" + folder.path().string()
                 + "/office --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir converted class.xlsx",
             "office.log");
    const std::string csv = folder.read("converted/class.csv");
    EXPECT_EQ(csv, "\"first_word\",\"number\",\"second_word\",\"score\",\"file\"\n"
                   "\"王芳\",4711,\"=SUM(A1)\",50,\"4a.dat\"\n"
                   "\"Li\",4712,\"4a\",85,\"4a.dat\"\n"
                   "\"Zhao\",-3,\"4b\",100,\"4b.dat\"\n");
    std::string exported = as_sent(output_of({"-f", "4a.dat", "-f", "4b.dat", "--export"}));
    if (exported.starts_with(bom))
        exported.erase(0, bom.size());
    const std::optional<csv_rows> rows = read_csv(exported);
    ASSERT_TRUE(rows) << exported;
    EXPECT_EQ(*rows, (csv_rows{{"first_word", "number", "second_word", "score", "file"},
                               {"王芳", "4711", "'=SUM(A1)", "50", "4a.dat"},
                               {"Li", "4712", "4a", "85", "4a.dat"},
                               {"Zhao", "-3", "4b", "100", "4b.dat"}}));
}

// The reader's cells of each sheet, by sheet, row by row.
std::map<std::string, std::vector<std::vector<std::string>>> sheets_of(const std::string& printed)
{
    std::map<std::string, std::vector<std::vector<std::string>>> sheets;
    std::istringstream lines(printed);
    std::string sheet;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("sheet:")) {
            sheet = line.substr(6);
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        sheets[sheet].push_back(cells);
    }
    return sheets;
}

// A reader of its own finds numbers as numbers, words as text (a word
// like a formula too), and the history's `finished` as a date and time.
TEST_F(workbook, a_reader_finds_the_cells_types)
{
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no openpyxl for /usr/bin/python3 (Debian package python3-openpyxl)";
    auto sheets = sheets_of(run_tool("/usr/bin/python3 " SUMDRILL_WORKBOOK_FILES "/cells.py class.xlsx", "cells.txt"));
    EXPECT_EQ(sheets["records"],
              (std::vector<std::vector<std::string>>{
                  {"text:first_word", "text:number", "text:second_word", "text:score", "text:file"},
                  {"text:王芳", "number:4711", "text:=SUM(A1)", "number:50", "text:4a.dat"},
                  {"text:Li", "number:4712", "text:4a", "number:85", "text:4a.dat"},
                  {"text:Zhao", "number:-3", "text:4b", "number:100", "text:4b.dat"}}));
    const auto& history = sheets["history"];
    ASSERT_GT(history.size(), 22u);
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < history.front().size(); ++i)
        column[history.front()[i].substr(5)] = i;
    ASSERT_TRUE(column.contains("finished") && column.contains("try2") && column.contains("seconds"));
    // class.csv's first row, and 4713's first, as the history has them.
    const std::vector<std::string>& first = history[1];
    EXPECT_EQ(first[column["finished"]], "datetime:2026-12-01 09:00:00");
    EXPECT_EQ(first[column["number"]], "number:4711");
    EXPECT_EQ(first[column["first_word"]], "text:Wang");
    EXPECT_EQ(first[column["operation"]], "text:+");
    EXPECT_EQ(first[column["try1"]], "text:17");
    EXPECT_EQ(first[column["try2"]], "empty:");
    EXPECT_EQ(first[column["points"]], "number:10");
    EXPECT_EQ(first[column["seconds"]], "number:2");
    const std::vector<std::string>& later = history[21];
    EXPECT_EQ(later[column["finished"]], "datetime:2026-12-03 10:00:00");
    EXPECT_EQ(later[column["first_word"]], "text:=SUM(A1)");
    EXPECT_EQ(later[column["second_word"]], "text:a<b,c");
    EXPECT_EQ(later[column["seconds"]], "number:2");
}

// Of a class folder: every computer's records, and every computer's
// history, a test that one computer's history holds again (a copy) once
// and a history of 1.2.0, without the tests' ids, in the columns by name.
TEST_F(workbook, of_a_class_folder_holds_a_copied_test_once)
{
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no openpyxl for /usr/bin/python3 (Debian package python3-openpyxl)";
    std::filesystem::create_directory(folder.path() / "room");
    folder.write("room/pc-a-01.dat", file_of({{"Li", 7, 85, "Wei"}}));
    folder.write("room/pc-b-02.dat", file_of({{"Zhao", 3, 40, "Lei"}}));
    const std::string old_header =
        "finished,number,first_word,second_word,kind,question,first,operation,second,answer,try1,try2,try3,points,seconds";
    const std::string header = old_header + ",test\r\n";
    const std::string li = "2026-12-01T09:00:00+08:00,7,Li,Wei,test,1,3,+,4,7,7,,,10,2.0,0000000000000000000000000000000a\r\n";
    const std::string zhao = "2026-12-01T09:05:00+08:00,3,Zhao,Lei,test,1,9,-,5,4,3,4,,7,6.5,0000000000000000000000000000000b\r\n";
    folder.write("room/pc-a-01.csv", header + li);
    folder.write("room/pc-b-02.csv", header + li + zhao);
    folder.write("room/pc-c-03.csv", old_header + "\r\n2026-12-02T10:00:00+08:00,9,Wang,Fang,test,1,2,+,2,4,4,,,10,1.5\r\n");
    folder.write("room.xlsx", output_of({"--class=room", "--export=xlsx"}, {{test_computer_variable, "pc-d"}}));

    auto sheets = sheets_of(run_tool("/usr/bin/python3 " SUMDRILL_WORKBOOK_FILES "/cells.py room.xlsx", "cells.txt"));
    using rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(sheets["records"], (rows{{"text:first_word", "text:number", "text:second_word", "text:score", "text:file"},
                                       {"text:Li", "number:7", "text:Wei", "number:85", "text:room/pc-a-01.dat"},
                                       {"text:Zhao", "number:3", "text:Lei", "number:40", "text:room/pc-b-02.dat"}}));
    const rows& history = sheets["history"];
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[0].back(), "text:test");
    const std::vector<std::string> wanted[] = {
        {"datetime:2026-12-01 09:00:00", "number:7", "text:Li", "text:Wei", "text:test", "number:1", "number:3", "text:+",
         "number:4", "number:7", "text:7", "empty:", "empty:", "number:10", "number:2",
         "text:0000000000000000000000000000000a"},
        {"datetime:2026-12-01 09:05:00", "number:3", "text:Zhao", "text:Lei", "text:test", "number:1", "number:9", "text:-",
         "number:5", "number:4", "text:3", "text:4", "empty:", "number:7", "number:6.5",
         "text:0000000000000000000000000000000b"},
        {"datetime:2026-12-02 10:00:00", "number:9", "text:Wang", "text:Fang", "text:test", "number:1", "number:2", "text:+",
         "number:2", "number:4", "text:4", "empty:", "empty:", "number:10", "number:1.5", "empty:"}};
    for (std::size_t i = 0; i < std::size(wanted); ++i)
        EXPECT_EQ(history[i + 1], wanted[i]) << "row " << i + 1;
}

// Where the build has no workbook library, as on Windows, the export says
// so in one line and fails; where it has it, it writes the workbook (a
// zip file) and nothing on standard error. --export=csv is --export.
TEST(workbook_export, is_written_or_refused_as_the_build_can)
{
    scratch_dir folder;
    folder.write("4a.dat", file_of({{"Li", 4712, 85, "4a"}}));
    launch_options options;
    options.arguments = {"-f", "4a.dat", "--export=xlsx"};
    const transcript run = run_piped(folder.path(), "", std::chrono::seconds(20), options);
    if (windows_program() || !SUMDRILL_TEST_WORKBOOK) {
        EXPECT_TRUE(run.exit.exited && run.exit.code == 1) << describe(run.exit);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "sumdrill: --export=xlsx: this build has no workbook library (libxlsxwriter); use --export for CSV\n");
    } else {
        EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
        EXPECT_TRUE(run.out.starts_with("PK\x03\x04")) << run.out.size() << " bytes";
        EXPECT_EQ(run.err, "");
    }
    options.arguments = {"-f", "4a.dat", "--export=csv"};
    const transcript csv = run_piped(folder.path(), "", std::chrono::seconds(20), options);
    options.arguments = {"-f", "4a.dat", "--export"};
    const transcript plain = run_piped(folder.path(), "", std::chrono::seconds(20), options);
    EXPECT_TRUE(exited_cleanly(csv.exit)) << describe(csv.exit);
    EXPECT_EQ(csv.out, plain.out);
    EXPECT_NE(csv.out.find("Li,4712,4a,85"), std::string::npos) << csv.out;
}

} // namespace
