#pragma once

#include <ostream>
#include <string>
#include <vector>

// Small histories for the report's tests, row by row, and the report's
// Progress read back.

extern const std::string history_header;       // as the program writes it
extern const std::string history_header_1_2_0; // without the test column
extern const std::string day1;                 // 2026-12-01, 09:00 at +08:00
extern const std::string day2;

// One row of a test: the fact is first+question, missed unless its points
// are 10.
std::string history_row(const std::string& finished, int number, const std::string& id, int question, int points,
                        const std::string& kind = "test", int first = 1);

// A whole test whose score is `score`: ten rows, the last ones short of
// full points as the score asks.
std::string test_rows(const std::string& finished, int number, const std::string& id, int score, int first = 1);

// A test's id of 16 hex digits.
std::string test_id(int n);

// The history as a spreadsheet saves it again: a byte order mark, every
// field in quotes, LF line ends.
std::string saved_by_a_spreadsheet(const std::string& history);

// The rows with one field of the first row put otherwise.
std::string with_field(std::string rows, std::size_t field, const std::string& value);

// The rows as version 1.2.0 wrote them, without the id.
std::string without_ids(const std::string& rows);

// The Progress section as "number tests first-score latest-score first
// latest", one a pupil; "none" when there are no tests.
std::vector<std::string> progress_of(const std::string& report);

// A history, and what the report of it must say.
struct history_case {
    const char* name;
    std::string history;
    std::string err;
    std::vector<std::string> progress;      // not looked at when empty
    std::vector<std::string> in_report;     // what the report holds besides
    std::vector<std::string> not_in_report; // and what it must not
};

// By its name, in failure messages and in the names CTest shows: found
// where the case's type is declared, as GoogleTest looks for it.
inline void PrintTo(const history_case& c, std::ostream* out)
{
    *out << c.name;
}

// Runs the text report of the case's history and checks it.
void check_history_report(const history_case& c);

// A note of the report on history.csv: "sumdrill: history.csv: WHAT left out".
std::string left_out_note(const std::string& what);
