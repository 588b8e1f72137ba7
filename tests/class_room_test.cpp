#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "records/class_folder.h"
#include "support/cases.h"
#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"
#include "support/text_report.h"
#include "support/texts.h"
#include "support/kept_files.h"

// A class folder (--class=DIR) that several computers share: each writes
// files of its own and reads everyone's. The computers are played by one,
// each given its name through the tests' variable.

namespace {

using namespace std::chrono_literals;
using ::test_cases::PrintTo;
namespace fs = std::filesystem;

// The file name a computer's host name and machine id make.
struct name_case {
    const char* name;
    const char* host;
    const char* id;
    const char* file_name;
};

const name_case name_cases[] = {
    {"letters_digits_dash_and_underscore_kept", "PC-01_b", "3d1219c7c4c5404aaa1f6d2a48adfda4", "PC-01_b-3d1219c7"},
    {"spaces_slashes_and_colons_made_underscores", "Room 4/PC:1", "0123456789abcdef", "Room_4_PC_1-01234567"},
    {"a_dot_and_a_path_up_made_harmless", "../pc.local", "abcdef0123", "___pc_local-abcdef01"},
    {"chinese_bytes_each_an_underscore", "\xe6\x95\x99", "aa", "___-aa"},
    {"no_host_name", "", "1234567890", "computer-12345678"},
    {"no_machine_id", "pc", "", "pc"},
    {"a_windows_guid_without_its_dashes", "LAB-7", "{4c4c4544-0031-3510}", "LAB-7-4c4c4544"},
};

class computer_names : public testing::TestWithParam<name_case> {};

TEST_P(computer_names, make_a_safe_file_name)
{
    EXPECT_EQ(computer_file_name(GetParam().host, GetParam().id), GetParam().file_name);
}

INSTANTIATE_TEST_SUITE_P(class_folder, computer_names, testing::ValuesIn(name_cases), case_name);

std::string kept_history(const std::string& name)
{
    return kept_bytes(std::filesystem::path(SUMDRILL_HISTORY_FILES) / name);
}

// A 1.2.0 history with the id column that later versions write: each run
// of rows from question 1 on is one test, with an id of its own.
std::string with_ids(const std::string& history)
{
    std::istringstream lines(history);
    std::string out;
    std::string line;
    int tests = 0;
    for (bool header = true; std::getline(lines, line); header = false) {
        line.pop_back(); // the CR of its CR LF
        if (header) {
            out += line + ",test\r\n";
            continue;
        }
        const std::size_t kind = line.find(",test,") != std::string::npos ? line.find(",test,") : line.find(",practice,");
        if (line.compare(line.find(',', kind + 1), 3, ",1,") == 0)
            ++tests;
        char id[33];
        std::snprintf(id, sizeof id, "%032x", tests);
        out += line + "," + id + "\r\n";
    }
    return out;
}

launch_options as_computer(const std::string& computer, std::vector<std::string> arguments)
{
    launch_options options;
    options.arguments = {"--class=room"};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = {{test_computer_variable, computer}};
    return options;
}

class class_room : public testing::Test {
protected:
    void SetUp() override { fs::create_directory(folder / "room"); }

    // The names in the folder, in order.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder / "room"))
            found.push_back(entry.path().filename().string());
        std::ranges::sort(found);
        return found;
    }

    // The one file of `computer` with `suffix`; empty when there is none.
    std::string file_of_computer(const std::string& computer, const std::string& suffix) const
    {
        std::string found;
        for (const std::string& name : names())
            if (name.starts_with(computer + "-") && name.ends_with(suffix))
                found = found.empty() ? "room/" + name : "more than one";
        return found;
    }

    transcript run(const std::string& computer, std::vector<std::string> arguments, const std::string& input = "")
    {
        return run_piped(folder.path(), input, 30s, as_computer(computer, std::move(arguments)));
    }

    scratch_dir folder;
};

// Two computers take a test each: each one's record and rows are in its
// own files, and in no other.
TEST_F(class_room, each_computer_writes_its_own_files)
{
    for (const auto& [computer, who] : {std::pair{"pc-a", "Liu 12 Min\n"}, std::pair{"pc-b", "Zhao 34 Lei\n"}}) {
        program running(folder.path(), as_computer(computer, {}));
        pupil p(running);
        p.take_test("1111111111", "SMART", who);
        const exit_result ended = p.quit();
        EXPECT_TRUE(exited_cleanly(ended)) << describe(ended) << running.errors();
        EXPECT_EQ(running.output(), p.expected());
    }
    ASSERT_EQ(names().size(), 4u) << testing::PrintToString(names());
    EXPECT_EQ(parse_records(folder.read(file_of_computer("pc-a", ".dat"))),
              (std::vector<stored_record>{{"Liu", 12, 100, "Min"}}));
    EXPECT_EQ(parse_records(folder.read(file_of_computer("pc-b", ".dat"))),
              (std::vector<stored_record>{{"Zhao", 34, 100, "Lei"}}));
    for (const auto& [computer, number] : {std::pair{"pc-a", ",12,Liu,Min,test,"}, std::pair{"pc-b", ",34,Zhao,Lei,test,"}}) {
        const std::string history = folder.read(file_of_computer(computer, ".csv"));
        std::size_t rows = 0;
        for (std::size_t at = history.find(number); at != std::string::npos; at = history.find(number, at + 1))
            ++rows;
        EXPECT_EQ(rows, 10u) << computer << "\n" << history;
    }
}

// The search looks through the other computers' files; the clearing
// empties this computer's file only, and says which.
TEST_F(class_room, search_finds_another_computers_record_and_clearing_keeps_it)
{
    const std::vector<stored_record> other = {{"Li", 7, 85, "Wei"}, {"Wang", 9, 60, "Fang"}};
    folder.write("room/pc-b-0123.dat", file_of(other));
    folder.write("room/pc-c-4567.dat", file_of({{"Zhao", 5, 40, "Lei"}}));
    folder.write("room/pc-a-0123.dat.kept", "not a record file of the class");

    transcript found = run("pc-a", {}, "4\n9\ny\n0\n");
    EXPECT_TRUE(exited_cleanly(found.exit)) << describe(found.exit) << found.err;
    EXPECT_EQ(found.out, menu_screen() + search_prompt() + search_offer() + search_shown({"Wang", 9, 60, "Fang"})
                             + menu_screen());

    transcript cleared = run("pc-a", {}, "2\n");
    const std::string own = file_of_computer("pc-a", ".dat");
    ASSERT_FALSE(own.empty()) << testing::PrintToString(names());
    folder.write(own, file_of({{"Liu", 12, 100, "Min"}}));
    cleared = run("pc-a", {}, "3\n0\n");
    EXPECT_TRUE(exited_cleanly(cleared.exit)) << describe(cleared.exit) << cleared.err;
    EXPECT_EQ(cleared.out, menu_screen() + console("已清空本机的记录文件：") + own + "\n" + menu_screen());
    EXPECT_EQ(folder.read(own), "");
    EXPECT_EQ(folder.read("room/pc-b-0123.dat"), file_of(other));
    EXPECT_EQ(folder.read("room/pc-a-0123.dat.kept"), "not a record file of the class");
}

// A record kept aside beside a computer's file is in no output: the
// export and the reports say so, with the command that imports it.
TEST_F(class_room, records_kept_aside_beside_a_computers_file_are_said)
{
    folder.write("room/pc-b-0123.dat", file_of({{"Li", 7, 85, "Wei"}}));
    folder.write("room/pc-b-0123.dat.kept", text_mode(file_of({{"Sun", 2573, 10, "4a"}})));
    for (const char* output : {"--export", "--report", "--report=html"}) {
        SCOPED_TRACE(output);
        const transcript got = run("pc-a", {output});
        EXPECT_TRUE(exited_cleanly(got.exit)) << describe(got.exit);
        EXPECT_EQ(got.err, "sumdrill: room/pc-b-0123.dat.kept holds 1 record kept aside for room/pc-b-0123.dat, left "
                           "out here; sumdrill --file=room/pc-b-0123.dat --import=room/pc-b-0123.dat.kept adds it\n");
    }
}

// The report and the export read every computer's files as one class: a
// pupil who took tests on two computers is one student, and a history
// file copied into another counts its tests once.
TEST_F(class_room, report_and_export_read_the_folder_as_one_class)
{
    folder.write("room/pc-a-01.dat", file_of({{"Li", 7, 85, "Wei"}, {"Wang", 9, 60, "Fang"}}));
    folder.write("room/pc-b-02.dat", file_of({{"Li", 7, 95, "Wei"}}));
    folder.write("all.dat", file_of({{"Li", 7, 85, "Wei"}, {"Wang", 9, 60, "Fang"}, {"Li", 7, 95, "Wei"}}));
    const std::string history = with_ids(kept_history("class.csv"));
    folder.write("room/pc-a-01.csv", history);
    folder.write("room/pc-b-02.csv", history);
    folder.write("history.csv", history);

    const std::vector<environment_entry> utf8 = {{"LC_ALL", "C.UTF-8"}, {test_computer_variable, "pc-c"}};
    launch_options in_folder = as_computer("pc-c", {"--report"});
    in_folder.environment = utf8;
    const transcript report = run_piped(folder.path(), "", 30s, in_folder);
    ASSERT_TRUE(exited_cleanly(report.exit)) << describe(report.exit) << report.err;
    launch_options one_file;
    one_file.arguments = {"-f", "all.dat", "--history=history.csv", "--report"};
    one_file.environment = utf8;
    const transcript wanted = run_piped(folder.path(), "", 30s, one_file);
    ASSERT_TRUE(exited_cleanly(wanted.exit)) << describe(wanted.exit) << wanted.err;
    // The same report, but for the names of the files it was made from.
    std::string expected = wanted.out;
    for (const auto& [from, to] : {std::pair{"Record file: all.dat", "Record file: room"},
                                   std::pair{"History file: history.csv", "History file: room"}})
        expected.replace(expected.find(from), std::string(from).size(), to);
    EXPECT_EQ(report.out, expected);
    EXPECT_EQ(read_text_report(report.out).table.size(), 2u);
    EXPECT_EQ(report.err, "");

    const transcript csv = run("pc-c", {"--export"});
    ASSERT_TRUE(exited_cleanly(csv.exit)) << describe(csv.exit) << csv.err;
    EXPECT_NE(csv.out.find("Li,7,Wei,85,room/pc-a-01.dat"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("Li,7,Wei,95,room/pc-b-02.dat"), std::string::npos) << csv.out;
}

// The practice finds a pupil in another computer's history, and writes
// its rows to this computer's; with no history of that pupil in the
// folder, it finds no one.
TEST_F(class_room, practice_reads_every_history_and_writes_its_own)
{
    const transcript alone = run("pc-a", {"--practice"}, "4711\n");
    EXPECT_TRUE(exited_cleanly(alone.exit)) << describe(alone.exit) << alone.err;
    EXPECT_EQ(alone.out, console("请输入学号：\n") + search_not_found());

    const std::string before = kept_history("whole_test.csv");
    folder.write("room/pc-b-02.csv", before);
    program running(folder.path(), as_computer("pc-a", {"--practice"}));
    pupil p(running);
    p.expect(console("请输入学号：\n") + "Wang class3\n");
    p.type("4711\n");
    for (int i = 0; i < 10; ++i)
        p.answer({replies::right});
    ASSERT_TRUE(running.wait_for(console("练习结束：10 道题，一次答对 10 道。\n"))) << running.output();
    running.close_input();
    const exit_result ended = running.wait_exit();
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended) << running.errors();
    EXPECT_TRUE(running.output().starts_with(console("请输入学号：\n") + "Wang class3\n")) << running.output();
    EXPECT_EQ(folder.read("room/pc-b-02.csv"), before);
    const std::string own = folder.read(file_of_computer("pc-a", ".csv"));
    std::size_t rows = 0;
    for (std::size_t at = own.find(",4711,Wang,class3,practice,"); at != std::string::npos;
         at = own.find(",4711,Wang,class3,practice,", at + 1))
        ++rows;
    EXPECT_EQ(rows, 10u) << own;
}

// The progress screen, too, finds the pupil in another computer's history.
TEST_F(class_room, progress_reads_every_history)
{
    folder.write("room/pc-b-02.csv", kept_history("whole_test.csv"));
    const transcript shown = run("pc-a", {"--progress"}, "4711\n");
    EXPECT_TRUE(exited_cleanly(shown.exit)) << describe(shown.exit) << shown.err;
    EXPECT_TRUE(shown.out.starts_with(console("请输入学号：\n") + "Wang class3\n")) << shown.out;
    EXPECT_EQ(names(), std::vector<std::string>{"pc-b-02.csv"});
}

// What a class folder refuses: a record file or a history named beside
// it, and a folder reached through a link in a folder that others may
// write, where anyone could point it elsewhere.
struct refusal_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* error; // the start of standard error
};

const refusal_case refusal_cases[] = {
    {"with_a_record_file", {"--class=room", "-f", "class.dat"}, "sumdrill: option '--class' can't be used with '--file'\n"},
    {"with_a_history", {"--history=h.csv", "--class=room", "--report"},
     "sumdrill: option '--class' can't be used with '--history'\n"},
    {"a_folder_that_is_not_there", {"--class=absent", "--report"}, "sumdrill: absent: no such folder\n"},
    {"a_link_in_a_folder_others_may_write", {"--class=shared/room", "--report"}, "sumdrill: shared/room: "},
};

class class_room_refuses : public class_room, public testing::WithParamInterface<refusal_case> {};

TEST_P(class_room_refuses, and_writes_nothing)
{
    if (windows_program() && std::string(GetParam().name) == "a_link_in_a_folder_others_may_write")
        GTEST_SKIP() << "Windows folders have no mode bits";
    folder.write("room/pc-b-02.dat", file_of({{"Li", 7, 85, "Wei"}}));
    fs::create_directory(folder / "shared");
    fs::permissions(folder / "shared", fs::perms::all | fs::perms::sticky_bit);
    fs::create_directory_symlink("../room", folder / "shared" / "room");
    launch_options options;
    options.arguments = GetParam().arguments;
    options.environment = {{test_computer_variable, "pc-a"}};
    const transcript result = run_piped(folder.path(), "2\n", 30s, options);
    EXPECT_EQ(describe(result.exit), describe(exit_result{true, 1, false})) << result.err;
    EXPECT_TRUE(result.err.starts_with(GetParam().error)) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(names(), std::vector<std::string>{"pc-b-02.dat"});
}

INSTANTIATE_TEST_SUITE_P(class_folder, class_room_refuses, testing::ValuesIn(refusal_cases), case_name);

} // namespace
