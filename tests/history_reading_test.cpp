#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/cases.h"
#include "support/driver.h"
#include "support/history_rows.h"

// What the report makes of a history whose rows are not all whole tests:
// a test counts only when its rows, grouped by its id wherever they lie,
// are questions 1 to 10 once each; everything left out is said, a line
// for each kind with its count. Each case is a small history and the
// notes and the figures it must give.

namespace {

using namespace std::chrono_literals;

class damaged_history : public testing::TestWithParam<history_case> {};

TEST_P(damaged_history, counts_whole_tests_only_and_says_what_it_left_out)
{
    check_history_report(GetParam());
}

// Rows of two tests, one after the other of the other's.
std::string interleaved()
{
    std::istringstream a(test_rows(day1, 4711, test_id(1), 100));
    std::istringstream b(test_rows(day1, 4712, test_id(2), 70));
    std::string rows;
    for (std::string line_a, line_b; std::getline(a, line_a) && std::getline(b, line_b);)
        rows += line_a + "\n" + line_b + "\n";
    return rows;
}

// A test of 4711's whose first five rows come before `between` whole tests
// of others, and its last five after them.
std::string far_apart(int between)
{
    const std::string rows = test_rows(day1, 4711, test_id(1), 100);
    std::size_t half = 0;
    for (int i = 0; i < 5; ++i)
        half = rows.find('\n', half) + 1;
    std::string history = history_header + rows.substr(0, half);
    for (int i = 0; i < between; ++i)
        history += test_rows(day2, 5000 + i, test_id(2 + i), 100);
    return history + rows.substr(half);
}

// The test's rows with the third written twice, as a copy and paste
// leaves it.
std::string third_row_twice(const std::string& rows)
{
    const std::size_t third = rows.find("test,3,");
    const std::size_t start = rows.rfind('\n', third) + 1;
    const std::size_t end = rows.find('\n', third) + 1;
    return rows.substr(0, end) + rows.substr(start, end - start) + rows.substr(end);
}

std::string doubled_row()
{
    return third_row_twice(test_rows(day1, 4711, test_id(1), 50));
}

// Ten rows, the third twice and the fourth not at all.
std::string a_row_in_place_of_another()
{
    std::string rows = doubled_row();
    const std::size_t fourth = rows.find("test,4,");
    const std::size_t start = rows.rfind('\n', fourth) + 1;
    return rows.erase(start, rows.find('\n', fourth) + 1 - start);
}

// A test whose first two rows lost a field, as a hand edit leaves them.
std::string rows_short_of_a_field()
{
    std::string rows = test_rows(day1, 4711, test_id(1), 100);
    for (int question : {1, 2}) {
        const std::size_t at = rows.find(",1.0,", rows.find("test," + std::to_string(question) + ","));
        rows.erase(at, 4);
    }
    return rows;
}

std::string without_last_row(std::string rows)
{
    rows.pop_back();
    return rows.substr(0, rows.rfind('\n') + 1);
}

INSTANTIATE_TEST_SUITE_P(
    tables, damaged_history,
    testing::Values(
        history_case{"whole_tests", history_header + test_rows(day1, 4711, test_id(1), 100) + test_rows(day2, 4711, test_id(2), 60), "",
                     {"4711 2 100 60 2026-12-01 2026-12-02"}, {}, {}},
        // A 1.2.0 history, read by its rule, and rows with ids after it.
        // The rows of 1,023 other tests between a test's rows: joined; of
        // 1,024, too far apart to be kept while they are read.
        history_case{"rows_of_a_test_1023_tests_apart", far_apart(1023), "", {}, {"4711      1"}, {}},
        history_case{"rows_of_a_test_1024_tests_apart", far_apart(1024),
                     left_out_note("2 tests with rows missing or doubled"), {}, {}, {"4711      1"}},
        history_case{"a_history_of_1_2_0_and_rows_of_now",
                     history_header_1_2_0 + without_ids(test_rows(day1, 4711, test_id(1), 80)) + test_rows(day2, 4711, test_id(2), 90), "",
                     {"4711 2 80 90 2026-12-01 2026-12-02"}, {}, {}},
        // By 1.2.0's rule a question no higher than the one before starts
        // another test: a row written twice ends one at the third
        // question and starts one there, of the same second.
        history_case{"a_1_2_0_row_written_twice",
                     history_header_1_2_0 + without_ids(third_row_twice(test_rows(day1, 4711, test_id(1), 100))), "",
                     {"4711 2 30 80 2026-12-01 2026-12-01"}, {}, {}},
        history_case{"rows_of_two_tests_between_each_other", history_header + interleaved(), "",
                     {"4711 1 100 100 2026-12-01 2026-12-01", "4712 1 70 70 2026-12-01 2026-12-01"}, {}, {}},
        history_case{"a_row_written_twice", history_header + doubled_row() + test_rows(day2, 4711, test_id(2), 90),
                     left_out_note("1 test with rows missing or doubled"), {"4711 1 90 90 2026-12-02 2026-12-02"}, {}, {}},
        history_case{"a_row_in_place_of_another", history_header + a_row_in_place_of_another(),
                     left_out_note("1 test with rows missing or doubled"), {"none"}, {}, {}},
        history_case{"a_row_missing", history_header + without_last_row(test_rows(day1, 4711, test_id(1), 100)),
                     left_out_note("1 test with rows missing or doubled"), {"none"}, {}, {}},
        history_case{"two_rows_short_of_a_field", history_header + rows_short_of_a_field(),
                     left_out_note("2 lines that are no history row") + left_out_note("1 test with rows missing or doubled"), {"none"},
                     {}, {}},
        history_case{"cut_short_by_a_full_disk",
                     history_header + test_rows(day2, 4712, test_id(2), 80)
                         + test_rows(day1, 4711, test_id(1), 100).substr(0, 5 * 60 + 17),
                     "sumdrill: history.csv: the last line has no line end and was left out\n"
                         + left_out_note("1 test with rows missing or doubled"),
                     {"4712 1 80 80 2026-12-02 2026-12-02"}, {}, {}},
        history_case{"a_row_of_another_pupil_with_its_id",
                     history_header + without_last_row(test_rows(day1, 4711, test_id(1), 100)) + history_row(day1, 4712, test_id(1), 10, 10),
                     left_out_note("1 test with rows missing or doubled"), {"none"}, {}, {}},
        history_case{"times_that_cant_be_read",
                     history_header + test_rows("", 4711, test_id(1), 100) + test_rows("2026-12-20 10:00:00", 4711, test_id(2), 100)
                         + test_rows(day1, 4712, test_id(3), 70),
                     left_out_note("20 rows whose time can't be read"), {"4712 1 70 70 2026-12-01 2026-12-01"}, {}, {}},
        history_case{"a_test_dated_after_today",
                     history_header + test_rows("2099-01-05T09:00:00+08:00", 4711, test_id(1), 100) + test_rows(day1, 4712, test_id(2), 70),
                     left_out_note("10 rows dated after today"), {"4712 1 70 70 2026-12-01 2026-12-01"}, {}, {}},
        history_case{"every_kind_at_once",
                     history_header + doubled_row() + "no row\r\n" + test_rows("2099-01-05T09:00:00+08:00", 4711, test_id(2), 100)
                         + test_rows("", 4711, test_id(3), 100) + test_rows(day2, 4712, test_id(4), 40),
                     left_out_note("1 line that is no history row") + left_out_note("1 test with rows missing or doubled")
                         + left_out_note("10 rows whose time can't be read") + left_out_note("10 rows dated after today"),
                     {"4712 1 40 40 2026-12-02 2026-12-02"}, {}, {}},
        // A practice counts for nothing in the report, whole or not; a
        // practice with a question missing is said.
        history_case{"practices",
                     history_header + history_row(day1, 4711, test_id(1), 1, 10, "practice") + history_row(day1, 4711, test_id(1), 2, 0, "practice")
                         + history_row(day1, 4711, test_id(2), 1, 10, "practice") + history_row(day1, 4711, test_id(2), 3, 10, "practice")
                         + test_rows(day2, 4711, test_id(3), 90),
                     left_out_note("1 test with rows missing or doubled"), {"4711 1 90 90 2026-12-02 2026-12-02"}, {}, {}}),
    case_name);

// A test's rows appended under the history's lock in two writes, a pause
// between them, as a write across a page of the cache or a slow disk
// shows them: a report that reads meanwhile leaves the test out without a
// word, and counts each whole test once.
TEST(history_while_appended, counts_whole_tests_once_and_notes_nothing)
{
    SKIP_UNLESS_NATIVE_PROGRAM(); // the lock is flock's, which a Windows program does not share
    constexpr int tests = 150;
    scratch_dir folder;
    folder.write("date.txt", "");
    folder.write("history.csv", history_header);
    std::atomic<bool> done = false;
    std::jthread appender([&] {
        for (int i = 1; i <= tests; ++i) {
            const std::string rows = test_rows(day1, 4711, test_id(i), 100);
            const std::size_t half = rows.size() / 2;
            const int fd = open((folder / "history.csv").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(fd, rows.data(), half) != static_cast<ssize_t>(half))
                break;
            std::this_thread::sleep_for(2ms);
            const bool whole = write(fd, rows.data() + half, rows.size() - half) == static_cast<ssize_t>(rows.size() - half);
            close(fd);
            if (!whole)
                break;
        }
        done = true;
    });
    launch_options options;
    options.arguments = {"--report", "--history=history.csv"};
    int seen = 0;
    for (int reports = 0; reports < 400 && (!done || reports == 0); ++reports) {
        const transcript run = run_piped(folder.path(), "", 10s, options);
        ASSERT_EQ(run.err, "") << "report " << reports;
        const std::vector<std::string> progress = progress_of(run.out);
        if (progress.front() == "none")
            continue;
        ASSERT_EQ(progress.size(), 1u) << run.out;
        const int counted = std::stoi(progress.front().substr(5));
        ASSERT_TRUE(counted >= seen && counted <= tests) << counted << " after " << seen;
        seen = counted;
    }
    appender.join();
    const transcript last = run_piped(folder.path(), "", 10s, options);
    EXPECT_EQ(last.err, "");
    EXPECT_EQ(progress_of(last.out), std::vector<std::string>{"4711 150 100 100 2026-12-01 2026-12-01"});
}

} // namespace
