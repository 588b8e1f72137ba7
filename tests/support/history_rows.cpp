#include "support/history_rows.h"

#include <chrono>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "support/driver.h"

using namespace std::chrono_literals;

const std::string history_header = "finished,number,first_word,second_word,kind,question,first,operation,second,answer,"
                           "try1,try2,try3,points,seconds,test\r\n";

// One row of a test: the fact is first+question, missed unless its points
// are 10.
std::string history_row(const std::string& finished, int number, const std::string& id, int question, int points,
                        const std::string& kind, int first)
{
    const int answer = first + question;
    return finished + "," + std::to_string(number) + ",Li,class3," + kind + "," + std::to_string(question) + ","
           + std::to_string(first) + ",+," + std::to_string(question) + "," + std::to_string(answer) + ","
           + std::to_string(points == 10 ? answer : 0) + ",,," + std::to_string(points) + ",1.0," + id + "\r\n";
}

// A whole test whose score is `score`: ten rows, the last ones short of
// full points as the score asks.
std::string test_rows(const std::string& finished, int number, const std::string& id, int score, int first)
{
    std::string rows;
    for (int question = 1; question <= 10; ++question) {
        const int left = score - (question - 1) * 10;
        rows += history_row(finished, number, id, question, left >= 10 ? 10 : left > 0 ? left : 0, "test", first);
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

std::string test_id(int n)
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

const std::string history_header_1_2_0 = history_header.substr(0, history_header.size() - 7) + "\r\n";

std::string without_ids(const std::string& rows)
{
    std::string old;
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);)
        old += line.substr(0, line.rfind(',')) + "\r\n";
    return old;
}

std::string left_out_note(const std::string& what)
{
    return "sumdrill: history.csv: " + what + " left out\n";
}

void check_history_report(const history_case& c)
{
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
