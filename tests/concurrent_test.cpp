#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <iostream>
#include <latch>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"

// Several programs taking tests at once in one folder: every record of
// every test arrives whole, none mixed with another, none lost.

namespace {

using namespace std::chrono_literals;

constexpr int programs = 8;
constexpr int tests_each = 50;
constexpr std::uint32_t seed = 8050;

// Takes every test of `plans` in one run, once every program shows its
// menu. Returns what went wrong, or "".
std::string take_tests(const scratch_dir& folder, const std::vector<plan>& plans, std::latch& start,
                       std::vector<std::string> arguments = {})
{
    bool started = false;
    std::string step = "the menu";
    try {
        launch_options options;
        options.arguments = std::move(arguments);
        program run(folder.path(), options);
        pupil p(run);
        p.reach_menu();
        start.arrive_and_wait();
        started = true;
        for (const plan& who : plans) {
            step = who.text1;
            p.take_test(who);
        }
        step = "the exit";
        exit_result ended = p.quit();
        if (!ended.exited || ended.code != 0)
            return describe(ended);
        return "";
    } catch (const std::exception& error) {
        if (!started)
            start.count_down(); // the others must not wait for this one
        return step + ": " + error.what();
    }
}

// Numbers and words of each program's own, so that every record in the
// file can be traced to the test that made it.
std::vector<std::vector<plan>> plans_of(int tests)
{
    std::mt19937 random(seed);
    std::vector<std::vector<plan>> plans(programs);
    for (int driver = 0; driver < programs; ++driver)
        for (int test = 0; test < tests; ++test)
            plans[static_cast<std::size_t>(driver)].push_back(random_plan(
                random, "p" + std::to_string(driver) + "t" + std::to_string(test), (driver + 1) * 1000 + test,
                std::string(static_cast<std::size_t>(1 + (driver * tests + test) % 99),
                            static_cast<char>('a' + driver))));
    return plans;
}

// Every program takes its plans at once with the others; returns what went
// wrong with each, "" for none.
std::vector<std::string> take_at_once(const scratch_dir& folder, const std::vector<std::vector<plan>>& plans,
                                      const std::vector<std::string>& arguments = {})
{
    std::vector<std::string> problems(programs);
    std::latch start(programs);
    std::vector<std::thread> drivers;
    for (std::size_t driver = 0; driver < programs; ++driver)
        drivers.emplace_back(
            [&, driver] { problems[driver] = take_tests(folder, plans[driver], start, arguments); });
    for (std::thread& driver : drivers)
        driver.join();
    return problems;
}

TEST(programs_at_once, every_record_arrives_whole_and_as_answered)
{
    scratch_dir folder;
    const std::vector<std::vector<plan>> plans = plans_of(tests_each);
    const std::vector<std::string> problems = take_at_once(folder, plans);
    for (std::size_t driver = 0; driver < programs; ++driver)
        ASSERT_EQ(problems[driver], "") << "program " << driver;

    std::optional<std::vector<stored_record>> records = parse_records(folder.read("date.txt"));
    ASSERT_TRUE(records) << "not whole records: " << folder.read("date.txt").size() << " bytes";
    ASSERT_EQ(records->size(), static_cast<std::size_t>(programs * tests_each));

    // Each program's records stand in the order of its tests, between the
    // others' records.
    std::vector<std::vector<stored_record>> by_program(programs);
    for (const stored_record& record : *records) {
        const int driver = record.number / 1000 - 1;
        ASSERT_TRUE(driver >= 0 && driver < programs) << describe(record);
        by_program[static_cast<std::size_t>(driver)].push_back(record);
    }
    for (std::size_t driver = 0; driver < programs; ++driver) {
        std::vector<stored_record> expected;
        for (const plan& who : plans[driver])
            expected.push_back(record_of(who));
        EXPECT_EQ(by_program[driver], expected) << "program " << driver;
    }
    // Programs that ran one after another would change places only seven
    // times, and would show nothing about appending at once.
    int changes = 0;
    for (std::size_t i = 1; i < records->size(); ++i)
        changes += (*records)[i].number / 1000 != (*records)[i - 1].number / 1000;
    EXPECT_GT(changes, programs - 1);
    std::cout << records->size() << " records from " << programs << " programs at once; the program changes "
              << changes << " times along the file\n";
}

// With a history: one header, and each test's ten rows together, questions
// 1 to 10, in the order of its program's tests, their points adding up to
// its record's score, and an id that all its rows have and no other
// test's.
TEST(programs_at_once, every_test_keeps_its_rows_together)
{
    constexpr int tests = 20;
    scratch_dir folder;
    const std::vector<std::vector<plan>> plans = plans_of(tests);
    const std::vector<std::string> problems = take_at_once(folder, plans, {"--history=history.csv"});
    for (std::size_t driver = 0; driver < programs; ++driver)
        ASSERT_EQ(problems[driver], "") << "program " << driver;

    std::istringstream lines(folder.read("history.csv"));
    std::string line;
    std::getline(lines, line);
    ASSERT_TRUE(line.starts_with("finished,number,")) << line;
    std::vector<std::vector<int>> scores(programs); // each program's tests' scores, in order
    int question = 10;
    int rows = 0;
    std::set<std::string> ids; // every test's own, with its CR
    std::string id;
    while (std::getline(lines, line)) {
        ++rows;
        // finished,number,first_word,second_word,kind,question,...,points,seconds
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
            fields.push_back(cell);
        ASSERT_EQ(fields.size(), 16u) << line;
        const int driver = std::stoi(fields[1]) / 1000 - 1;
        ASSERT_TRUE(driver >= 0 && driver < programs) << line;
        const int this_question = std::stoi(fields[5]);
        ASSERT_EQ(this_question, question % 10 + 1) << "a test's rows apart: " << line;
        question = this_question;
        std::vector<int>& own = scores[static_cast<std::size_t>(driver)];
        if (question == 1) {
            own.push_back(0);
            EXPECT_TRUE(ids.insert(fields[15]).second) << "an id of an earlier test: " << line;
            id = fields[15];
        }
        own.back() += std::stoi(fields[13]);
        EXPECT_EQ(fields[15], id) << "an id not its test's: " << line;
    }
    EXPECT_EQ(rows, programs * tests * 10);
    for (std::size_t driver = 0; driver < programs; ++driver) {
        std::vector<int> expected;
        for (const plan& who : plans[driver])
            expected.push_back(planned_total(who));
        EXPECT_EQ(scores[driver], expected) << "program " << driver;
    }
}

// The tests the text report's By week section counts, or -1 without it.
int tests_by_week(const std::string& report)
{
    const std::size_t at = report.find("By week:\n");
    if (at == std::string::npos)
        return report.find("No tests in the history.") != std::string::npos ? 0 : -1;
    static const std::regex week(R"(  \d{4}-W\d\d +(\d+) .*)");
    std::istringstream lines(report.substr(at));
    int tests = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch parts;
        if (std::regex_match(line, parts, week))
            tests += std::stoi(parts[1]);
    }
    return tests;
}

// Reports while eight programs write their tests: each counts whole tests
// only, never one twice, never more than the last, and says nothing.
TEST(programs_at_once, reports_meanwhile_count_whole_tests_once)
{
    SKIP_UNLESS_NATIVE_PROGRAM(); // many runs of the report; under wine each takes seconds
    constexpr int tests = 25;
    scratch_dir folder;
    folder.write("date.txt", "");
    const std::vector<std::vector<plan>> plans = plans_of(tests);
    std::atomic<bool> done = false;
    std::vector<std::string> seen; // what went wrong, report by report
    std::jthread reporter([&] {
        launch_options options;
        options.arguments = {"--report", "--history=history.csv"};
        int before = 0;
        for (int reports = 0; !done && reports < 500; ++reports) {
            const transcript run = run_piped(folder.path(), "", 10s, options);
            const int counted = tests_by_week(run.out);
            if (!run.err.empty() && run.err != "sumdrill: history.csv: No such file or directory\n")
                seen.push_back("report " + std::to_string(reports) + " said: " + run.err);
            if (run.err.empty() && (counted < before || counted > programs * tests))
                seen.push_back("report " + std::to_string(reports) + " counted " + std::to_string(counted)
                               + " after " + std::to_string(before));
            before = std::max(before, counted);
        }
    });
    const std::vector<std::string> problems = take_at_once(folder, plans, {"--history=history.csv"});
    done = true;
    reporter.join();
    for (std::size_t driver = 0; driver < programs; ++driver)
        ASSERT_EQ(problems[driver], "") << "program " << driver;
    EXPECT_EQ(seen, std::vector<std::string>{});
    launch_options options;
    options.arguments = {"--report", "--history=history.csv"};
    const transcript last = run_piped(folder.path(), "", 10s, options);
    EXPECT_EQ(last.err, "");
    EXPECT_EQ(tests_by_week(last.out), programs * tests);
}

// A record appended while the export read the file could show as a piece
// at its end (a write across a page of the cache grows the file in two
// steps), and the export then said that the last bytes were less than a
// record, of a file of whole records. The appender holds the record
// file's lock for each write, as the program's appends do, and the
// export tells from that lock whether a piece is being written.
TEST(export_during_appends, never_notes_a_piece_that_is_not_left)
{
    SKIP_UNLESS_NATIVE_PROGRAM(); // the cache's pages are Linux's
    scratch_dir folder;
    folder.write("date.txt", "");
    const std::string record = file_of({{"appended", 1, 50, "meanwhile"}});
    std::atomic<bool> stop = false;
    std::thread appender([&] {
        const int fd = open((folder / "date.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        // Emptied now and then, so that each export stays quick.
        for (int i = 1; fd >= 0 && !stop && i < 10000000; ++i) {
            if (flock(fd, LOCK_EX) != 0)
                break;
            const bool whole = write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
            const bool emptied = i % 10000 != 0 || ftruncate(fd, 0) == 0;
            flock(fd, LOCK_UN);
            if (!whole || !emptied)
                break;
        }
        if (fd >= 0)
            close(fd);
    });
    std::vector<std::string> notes;
    std::vector<std::string> odd_rows;
    launch_options exporting;
    exporting.arguments = {"--export"};
    for (int run = 0; run < 150; ++run) {
        transcript result = run_piped(folder.path(), "", 20s, exporting);
        EXPECT_TRUE(exited_cleanly(result.exit)) << describe(result.exit);
        if (!result.err.empty())
            notes.push_back(result.err);
        // A record half written is no row: every row is the appended one.
        std::istringstream rows(result.out);
        std::string row;
        std::getline(rows, row);
        while (std::getline(rows, row))
            if (row != "appended,1,meanwhile,50\r")
                odd_rows.push_back(row);
    }
    stop = true;
    appender.join();
    EXPECT_EQ(folder.read("date.txt").size() % record_length, 0u);
    EXPECT_EQ(notes, std::vector<std::string>{}) << notes.size() << " of 150 exports";
    EXPECT_EQ(odd_rows, std::vector<std::string>{}) << odd_rows.size() << " rows of no record";
}

} // namespace
