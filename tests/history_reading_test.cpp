#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/cases.h"
#include "support/driver.h"
#include "support/page.h"

// What the report makes of a history whose rows are not all whole tests:
// a test counts only when its rows, grouped by its id wherever they lie,
// are questions 1 to 10 once each; a pupil's first and latest tests are
// the oldest and the newest by their time; everything left out is said,
// a line for each kind with its count. Each case is a small history and
// the notes and the figures it must give.

namespace {

using namespace std::chrono_literals;
using ::test_cases::PrintTo;

const std::string header = "finished,number,first_word,second_word,kind,question,first,operation,second,answer,"
                           "try1,try2,try3,points,seconds,test\r\n";

// One row of a test: the fact is first+question, missed unless its points
// are 10.
std::string row(const std::string& finished, int number, const std::string& id, int question, int points,
                const std::string& kind = "test", int first = 1)
{
    const int answer = first + question;
    return finished + "," + std::to_string(number) + ",Li,class3," + kind + "," + std::to_string(question) + ","
           + std::to_string(first) + ",+," + std::to_string(question) + "," + std::to_string(answer) + ","
           + std::to_string(points == 10 ? answer : 0) + ",,," + std::to_string(points) + ",1.0," + id + "\r\n";
}

// A whole test whose score is `score`: ten rows, the last ones short of
// full points as the score asks.
std::string test(const std::string& finished, int number, const std::string& id, int score, int first = 1)
{
    std::string rows;
    for (int question = 1; question <= 10; ++question) {
        const int left = score - (question - 1) * 10;
        rows += row(finished, number, id, question, left >= 10 ? 10 : left > 0 ? left : 0, "test", first);
    }
    return rows;
}

// The history as a spreadsheet saves it again: a byte order mark, every
// field in quotes, LF line ends.
std::string saved_by_a_spreadsheet(const std::string& history)
{
    std::string saved = "\xef\xbb\xbf";
    std::istringstream lines(history);
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with('\r'))
            line.pop_back();
        std::string quoted = "\"";
        for (const char c : line)
            quoted += c == ',' ? std::string("\",\"") : std::string(1, c);
        saved += quoted + "\"\n";
    }
    return saved;
}

// The rows with one field of the first row put otherwise.
std::string with_field(std::string rows, std::size_t field, const std::string& value)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < field; ++i)
        start = rows.find(',', start) + 1;
    return rows.replace(start, rows.find(',', start) - start, value);
}

std::string id(int n)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016x", n);
    return text;
}

const std::string day1 = "2026-12-01T09:00:00+08:00";
const std::string day2 = "2026-12-02T09:00:00+08:00";

// The Progress section as "number tests first-score latest-score first
// latest", one a pupil; "none" when there are no tests.
std::vector<std::string> progress_of(const std::string& report)
{
    std::vector<std::string> found;
    if (report.find("No tests in the history.") != std::string::npos)
        return {"none"};
    const std::size_t at = report.find("Progress:\n");
    if (at == std::string::npos)
        return {"no Progress section"};
    std::istringstream lines(report.substr(at + 10));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::istringstream cells(line);
        std::string number, tests, first_score, latest_score, change, first, latest;
        cells >> number >> tests >> first_score >> latest_score >> change >> first >> latest;
        if (number.find_first_not_of("0123456789") == std::string::npos) // not a line of the heading
            found.push_back(number + " " + tests + " " + first_score + " " + latest_score + " " + first + " " + latest);
    }
    return found;
}

struct damaged_case {
    const char* name;
    std::string history;
    std::string err;
    std::vector<std::string> progress;      // not looked at when empty
    std::vector<std::string> in_report;     // what the report holds besides
    std::vector<std::string> not_in_report; // and what it must not
};

class damaged_history : public testing::TestWithParam<damaged_case> {};

TEST_P(damaged_history, counts_whole_tests_only_and_says_what_it_left_out)
{
    const damaged_case& c = GetParam();
    scratch_dir folder;
    folder.write("date.txt", "");
    folder.write("history.csv", c.history);
    launch_options options;
    options.arguments = {"--report", "--history=history.csv"};
    const transcript run = run_piped(folder.path(), "", 10s, options);
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    EXPECT_EQ(run.err, c.err);
    if (!c.progress.empty()) {
        EXPECT_EQ(progress_of(run.out), c.progress) << run.out;
    }
    for (const std::string& text : c.in_report)
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    for (const std::string& text : c.not_in_report)
        EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
}

std::string note(const std::string& what)
{
    return "sumdrill: history.csv: " + what + " left out\n";
}

// Rows of two tests, one after the other of the other's.
std::string interleaved()
{
    std::istringstream a(test(day1, 4711, id(1), 100));
    std::istringstream b(test(day1, 4712, id(2), 70));
    std::string rows;
    for (std::string line_a, line_b; std::getline(a, line_a) && std::getline(b, line_b);)
        rows += line_a + "\n" + line_b + "\n";
    return rows;
}

// The same rows as version 1.2.0 wrote them, without the id.
const std::string header_1_2_0 = header.substr(0, header.size() - 7) + "\r\n";

std::string without_ids(const std::string& rows)
{
    std::string old;
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);)
        old += line.substr(0, line.rfind(',')) + "\r\n";
    return old;
}

// A test of 4711's whose first five rows come before `between` whole tests
// of others, and its last five after them.
std::string far_apart(int between)
{
    const std::string rows = test(day1, 4711, id(1), 100);
    std::size_t half = 0;
    for (int i = 0; i < 5; ++i)
        half = rows.find('\n', half) + 1;
    std::string history = header + rows.substr(0, half);
    for (int i = 0; i < between; ++i)
        history += test(day2, 5000 + i, id(2 + i), 100);
    return history + rows.substr(half);
}

// A test whose third row is written twice, as a copy and paste leaves it.
std::string doubled_row()
{
    const std::string rows = test(day1, 4711, id(1), 50);
    const std::size_t third = rows.find("test,3,");
    const std::size_t start = rows.rfind('\n', third) + 1;
    const std::size_t end = rows.find('\n', third) + 1;
    return rows.substr(0, end) + rows.substr(start, end - start) + rows.substr(end);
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
    std::string rows = test(day1, 4711, id(1), 100);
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
        damaged_case{"whole_tests", header + test(day1, 4711, id(1), 100) + test(day2, 4711, id(2), 60), "",
                     {"4711 2 100 60 2026-12-01 2026-12-02"}, {}, {}},
        // A 1.2.0 history, read by its rule, and rows with ids after it.
        // The rows of 1,023 other tests between a test's rows: joined; of
        // 1,024, too far apart to be kept while they are read.
        damaged_case{"rows_of_a_test_1023_tests_apart", far_apart(1023), "", {}, {"4711      1"}, {}},
        damaged_case{"rows_of_a_test_1024_tests_apart", far_apart(1024),
                     note("2 tests with rows missing or doubled"), {}, {}, {"4711      1"}},
        damaged_case{"a_history_of_1_2_0_and_rows_of_now",
                     header_1_2_0 + without_ids(test(day1, 4711, id(1), 80)) + test(day2, 4711, id(2), 90), "",
                     {"4711 2 80 90 2026-12-01 2026-12-02"}, {}, {}},
        damaged_case{"rows_of_two_tests_between_each_other", header + interleaved(), "",
                     {"4711 1 100 100 2026-12-01 2026-12-01", "4712 1 70 70 2026-12-01 2026-12-01"}, {}, {}},
        damaged_case{"a_row_written_twice", header + doubled_row() + test(day2, 4711, id(2), 90),
                     note("1 test with rows missing or doubled"), {"4711 1 90 90 2026-12-02 2026-12-02"}, {}, {}},
        damaged_case{"a_row_in_place_of_another", header + a_row_in_place_of_another(),
                     note("1 test with rows missing or doubled"), {"none"}, {}, {}},
        damaged_case{"a_row_missing", header + without_last_row(test(day1, 4711, id(1), 100)),
                     note("1 test with rows missing or doubled"), {"none"}, {}, {}},
        damaged_case{"two_rows_short_of_a_field", header + rows_short_of_a_field(),
                     note("2 lines that are no history row") + note("1 test with rows missing or doubled"), {"none"},
                     {}, {}},
        damaged_case{"cut_short_by_a_full_disk",
                     header + test(day2, 4712, id(2), 80)
                         + test(day1, 4711, id(1), 100).substr(0, 5 * 60 + 17),
                     "sumdrill: history.csv: the last line has no line end and was left out\n"
                         + note("1 test with rows missing or doubled"),
                     {"4712 1 80 80 2026-12-02 2026-12-02"}, {}, {}},
        damaged_case{"a_row_of_another_pupil_with_its_id",
                     header + without_last_row(test(day1, 4711, id(1), 100)) + row(day1, 4712, id(1), 10, 10),
                     note("1 test with rows missing or doubled"), {"none"}, {}, {}},
        damaged_case{"times_that_cant_be_read",
                     header + test("", 4711, id(1), 100) + test("2026-12-20 10:00:00", 4711, id(2), 100)
                         + test(day1, 4712, id(3), 70),
                     note("20 rows whose time can't be read"), {"4712 1 70 70 2026-12-01 2026-12-01"}, {}, {}},
        damaged_case{"a_test_dated_after_today",
                     header + test("2099-01-05T09:00:00+08:00", 4711, id(1), 100) + test(day1, 4712, id(2), 70),
                     note("10 rows dated after today"), {"4712 1 70 70 2026-12-01 2026-12-01"}, {}, {}},
        damaged_case{"every_kind_at_once",
                     header + doubled_row() + "no row\r\n" + test("2099-01-05T09:00:00+08:00", 4711, id(2), 100)
                         + test("", 4711, id(3), 100) + test(day2, 4712, id(4), 40),
                     note("1 line that is no history row") + note("1 test with rows missing or doubled")
                         + note("10 rows whose time can't be read") + note("10 rows dated after today"),
                     {"4712 1 40 40 2026-12-02 2026-12-02"}, {}, {}},
        // A practice counts for nothing in the report, whole or not; a
        // practice with a question missing is said.
        damaged_case{"practices",
                     header + row(day1, 4711, id(1), 1, 10, "practice") + row(day1, 4711, id(1), 2, 0, "practice")
                         + row(day1, 4711, id(2), 1, 10, "practice") + row(day1, 4711, id(2), 3, 10, "practice")
                         + test(day2, 4711, id(3), 90),
                     note("1 test with rows missing or doubled"), {"4711 1 90 90 2026-12-02 2026-12-02"}, {}, {}}),
    case_name);

const std::string needs_none = "Needs help:\n  None.";

// The edges of what the report says: scores at the bounds of Needs help,
// days counted by dates, first and latest by time, shares that round,
// ties, weeks of the ISO year, and the forms a spreadsheet saves.
INSTANTIATE_TEST_SUITE_P(
    edges, damaged_history,
    testing::Values(
        damaged_case{"latest_first_by_time_not_by_the_file",
                     header + test("2026-12-20T09:00:00+08:00", 4711, id(1), 100)
                         + test("2026-01-05T09:00:00+08:00", 4711, id(2), 40),
                     "", {"4711 2 40 100 2026-01-05 2026-12-20"}, {}, {}},
        damaged_case{"two_tests_at_one_second", header + test(day1, 4711, id(1), 70) + test(day1, 4711, id(2), 90),
                     "", {"4711 2 70 90 2026-12-01 2026-12-01"}, {}, {}},
        damaged_case{"a_latest_score_of_60", header + test(day1, 4711, id(1), 60), "",
                     {"4711 1 60 60 2026-12-01 2026-12-01"}, {needs_none}, {}},
        damaged_case{"a_latest_score_of_59", header + test(day1, 4711, id(1), 59), "",
                     {"4711 1 59 59 2026-12-01 2026-12-01"}, {"latest score 59, below 60"}, {}},
        damaged_case{"a_drop_of_20", header + test(day1, 4711, id(1), 100) + test(day2, 4711, id(2), 80), "",
                     {"4711 2 100 80 2026-12-01 2026-12-02"}, {"latest score 20 below the best, 100"}, {}},
        damaged_case{"a_drop_of_19", header + test(day1, 4711, id(1), 100) + test(day2, 4711, id(2), 81), "",
                     {"4711 2 100 81 2026-12-01 2026-12-02"}, {needs_none}, {}},
        // 4711's latest is 13 days and 2 minutes before 4712's: 14 dates.
        damaged_case{"a_gap_of_14_days_by_date",
                     header + test("2026-12-01T23:59:00+08:00", 4711, id(1), 100)
                         + test("2026-12-02T00:00:00+08:00", 4713, id(3), 100)
                         + test("2026-12-15T00:01:00+08:00", 4712, id(2), 100),
                     "",
                     {"4711 1 100 100 2026-12-01 2026-12-01", "4712 1 100 100 2026-12-15 2026-12-15",
                      "4713 1 100 100 2026-12-02 2026-12-02"},
                     {"no test for 14 days"},
                     {"no test for 13 days"}},
        // The newest test not after today is the one the days count from.
        damaged_case{"days_from_the_newest_not_after_today",
                     header + test(day1, 4711, id(1), 100) + test("2099-12-15T00:01:00+08:00", 4712, id(2), 100),
                     note("10 rows dated after today"), {"4711 1 100 100 2026-12-01 2026-12-01"}, {needs_none}, {}},
        damaged_case{"a_share_of_2_in_3",
                     header + test(day1, 4711, id(1), 90) + test(day1, 4712, id(2), 90) + test(day1, 4713, id(3), 100),
                     "",
                     {"4711 1 90 90 2026-12-01 2026-12-01", "4712 1 90 90 2026-12-01 2026-12-01",
                      "4713 1 100 100 2026-12-01 2026-12-01"},
                     {"  1+10      3     67%"}, {}},
        // Twenty facts missed once each: ten shown, in the order of the
        // facts, as every count and share ties.
        damaged_case{"more_than_ten_missed_facts_that_tie",
                     header + test(day2, 4711, id(2), 0, 2) + test(day1, 4711, id(1), 0, 1), "",
                     {"4711 2 0 0 2026-12-01 2026-12-02"},
                     {"Most missed:\n  fact  asked  missed  mean seconds\n  1+1       1    100%           1.0\n"
                      "  1+2       1    100%           1.0\n  1+3       1    100%           1.0\n"
                      "  1+4       1    100%           1.0\n  1+5       1    100%           1.0\n"
                      "  1+6       1    100%           1.0\n  1+7       1    100%           1.0\n"
                      "  1+8       1    100%           1.0\n  1+9       1    100%           1.0\n"
                      "  1+10      1    100%           1.0\n\n"},
                     {}},
        damaged_case{"the_week_of_2025_12_29", header + test("2025-12-29T09:00:00+08:00", 4711, id(1), 100), "",
                     {"4711 1 100 100 2025-12-29 2025-12-29"}, {"2026-W01"}, {"2025-W"}},
        // The date is the one written, whatever the offset.
        damaged_case{"offsets_of_utc",
                     header + test("2026-12-01T23:30:00+00:00", 4711, id(1), 100)
                         + test("2026-12-02T23:30:00Z", 4711, id(2), 100),
                     "", {"4711 2 100 100 2026-12-01 2026-12-02"}, {}, {}},
        damaged_case{"saved_again_by_a_spreadsheet",
                     saved_by_a_spreadsheet(header + test(day1, 4711, id(1), 100) + test(day2, 4711, id(2), 70)), "",
                     {"4711 2 100 70 2026-12-01 2026-12-02"}, {}, {}},
        damaged_case{"a_doubled_quote_in_a_word",
                     header + std::regex_replace(test(day1, 4711, id(1), 100), std::regex(",Li,"), ",\"O\"\"Neil\","), "",
                     {"4711 1 100 100 2026-12-01 2026-12-01"}, {"O\"Neil"}, {"O\"\"Neil"}},
        damaged_case{"a_line_longer_than_the_readers_block",
                     header + test(day1, 4711, id(1), 100) + std::string(600 * 1024, 'x') + "\r\n"
                         + test(day2, 4711, id(2), 70),
                     note("1 line that is no history row"), {"4711 2 100 70 2026-12-01 2026-12-02"}, {}, {}},
        damaged_case{"an_unknown_kind",
                     header + with_field(test(day1, 4711, id(1), 100), 4, "quiz") + test(day2, 4711, id(2), 70),
                     note("1 line that is no history row") + note("1 test with rows missing or doubled"),
                     {"4711 1 70 70 2026-12-02 2026-12-02"}, {}, {}},
        damaged_case{"an_operand_out_of_range",
                     header + with_field(test(day1, 4711, id(1), 100), 6, "100") + test(day2, 4711, id(2), 70),
                     note("1 line that is no history row") + note("1 test with rows missing or doubled"),
                     {"4711 1 70 70 2026-12-02 2026-12-02"}, {}, {}}),
    case_name);


std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A file name and words that are markup and escapes, in each place the
// history's sections show them (its file's line, Progress, Needs help):
// text on the page and no markup of theirs; their escapes shown in the
// text report, and none sent.
TEST(history_sections, show_a_hostile_name_and_words_as_text_in_every_place)
{
    SKIP_UNLESS_NATIVE_PROGRAM(); // no Windows file name holds < > " or an escape
    const std::string name = "h<i>&'\x1b[2J.csv";
    const std::string first = "<b>&amp;";
    const std::string second = "\x1b]0;x\x07";
    scratch_dir folder;
    folder.write("date.txt", "");
    folder.write(name, header + std::regex_replace(test(day1, 4711, id(1), 40), std::regex(",Li,class3,"),
                                                   "," + first + "," + second + ","));
    launch_options options;
    options.arguments = {"--report=html", "--history=" + name};
    const transcript page_run = run_piped(folder.path(), "", 10s, options);
    EXPECT_TRUE(exited_cleanly(page_run.exit)) << describe(page_run.exit) << page_run.err;
    const parsed_page page(page_run.out);
    ASSERT_TRUE(page.ok());
    expect_only_the_pages_own_markup(page);
    const std::vector<xmlNode*> file_lines = page.find("p", "file");
    ASSERT_FALSE(file_lines.empty());
    EXPECT_NE(parsed_page::text_of(file_lines.back()).find("h<i>&'"), std::string::npos);
    std::size_t firsts = 0;
    for (xmlNode* cell : page.find("td"))
        firsts += parsed_page::text_of(cell) == first ? 1 : 0;
    EXPECT_EQ(firsts, 2u) << page_run.out; // Progress and Needs help

    options.arguments = {"--report", "--history=" + name};
    const transcript text_run = run_piped(folder.path(), "", 10s, options);
    EXPECT_TRUE(exited_cleanly(text_run.exit)) << describe(text_run.exit) << text_run.err;
    EXPECT_EQ(text_run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(count_of(text_run.out, "History file: h<i>&'\\x1b[2J.csv\n"), 1u) << text_run.out;
    EXPECT_EQ(count_of(text_run.out, "<b>&amp;"), 2u) << text_run.out;
    EXPECT_EQ(count_of(text_run.out, "\\x1b]0;x\\x07"), 2u) << text_run.out;
}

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
    folder.write("history.csv", header);
    std::atomic<bool> done = false;
    std::jthread appender([&] {
        for (int i = 1; i <= tests; ++i) {
            const std::string rows = test(day1, 4711, id(i), 100);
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
