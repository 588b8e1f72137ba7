#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/driver.h"
#include "support/history_rows.h"
#include "support/page.h"

// The edges of what the history's sections say: scores at the bounds of
// Needs help, days counted by dates, first and latest by time, shares that
// round, ties, weeks of the ISO year, the forms a spreadsheet saves, lines
// the reader leaves out; and a hostile name and words in every place the
// sections show them.

namespace {

using namespace std::chrono_literals;

class history_edges : public testing::TestWithParam<history_case> {};

TEST_P(history_edges, give_the_figures_and_notes_they_must)
{
    check_history_report(GetParam());
}

const std::string needs_none = "Needs help:\n  None.";

// The edges of what the report says: scores at the bounds of Needs help,
// days counted by dates, first and latest by time, shares that round,
// ties, weeks of the ISO year, and the forms a spreadsheet saves.
INSTANTIATE_TEST_SUITE_P(
    edges, history_edges,
    testing::Values(
        history_case{"latest_first_by_time_not_by_the_file",
                     history_header + test_rows("2026-12-20T09:00:00+08:00", 4711, test_id(1), 100)
                         + test_rows("2026-01-05T09:00:00+08:00", 4711, test_id(2), 40),
                     "", {"4711 2 40 100 2026-01-05 2026-12-20"}, {}, {}},
        history_case{"two_tests_at_one_second", history_header + test_rows(day1, 4711, test_id(1), 70) + test_rows(day1, 4711, test_id(2), 90),
                     "", {"4711 2 70 90 2026-12-01 2026-12-01"}, {}, {}},
        history_case{"a_latest_score_of_60", history_header + test_rows(day1, 4711, test_id(1), 60), "",
                     {"4711 1 60 60 2026-12-01 2026-12-01"}, {needs_none}, {}},
        history_case{"a_latest_score_of_59", history_header + test_rows(day1, 4711, test_id(1), 59), "",
                     {"4711 1 59 59 2026-12-01 2026-12-01"}, {"latest score 59, below 60"}, {}},
        history_case{"a_drop_of_20", history_header + test_rows(day1, 4711, test_id(1), 100) + test_rows(day2, 4711, test_id(2), 80), "",
                     {"4711 2 100 80 2026-12-01 2026-12-02"}, {"latest score 20 below the best, 100"}, {}},
        history_case{"a_drop_of_19", history_header + test_rows(day1, 4711, test_id(1), 100) + test_rows(day2, 4711, test_id(2), 81), "",
                     {"4711 2 100 81 2026-12-01 2026-12-02"}, {needs_none}, {}},
        // 4711's latest is 13 days and 2 minutes before 4712's: 14 dates.
        history_case{"a_gap_of_14_days_by_date",
                     history_header + test_rows("2026-12-01T23:59:00+08:00", 4711, test_id(1), 100)
                         + test_rows("2026-12-02T00:00:00+08:00", 4713, test_id(3), 100)
                         + test_rows("2026-12-15T00:01:00+08:00", 4712, test_id(2), 100),
                     "",
                     {"4711 1 100 100 2026-12-01 2026-12-01", "4712 1 100 100 2026-12-15 2026-12-15",
                      "4713 1 100 100 2026-12-02 2026-12-02"},
                     {"no test for 14 days"},
                     {"no test for 13 days"}},
        // The newest test not after today is the one the days count from.
        history_case{"days_from_the_newest_not_after_today",
                     history_header + test_rows(day1, 4711, test_id(1), 100) + test_rows("2099-12-15T00:01:00+08:00", 4712, test_id(2), 100),
                     left_out_note("10 rows dated after today"), {"4711 1 100 100 2026-12-01 2026-12-01"}, {needs_none}, {}},
        history_case{"a_share_of_2_in_3",
                     history_header + test_rows(day1, 4711, test_id(1), 90) + test_rows(day1, 4712, test_id(2), 90) + test_rows(day1, 4713, test_id(3), 100),
                     "",
                     {"4711 1 90 90 2026-12-01 2026-12-01", "4712 1 90 90 2026-12-01 2026-12-01",
                      "4713 1 100 100 2026-12-01 2026-12-01"},
                     {"  addition without carrying            3           100%             1.0"}, {}},
        // Twenty questions missed once each, all but 1+1 none that the
        // test asks: the model counts 1+1 alone, answered 3 times.
        history_case{"more_than_ten_missed_facts_that_tie",
                     history_header + test_rows(day2, 4711, test_id(2), 0, 2) + test_rows(day1, 4711, test_id(1), 0, 1), "",
                     {"4711 2 0 0 2026-12-01 2026-12-02"},
                     {"  addition without carrying            3             0%             1.0\n",
                      "Facts with at least 3 answers that the most pupils have not mastered:\n  None.\n"},
                     {}},
        history_case{"the_week_of_2025_12_29", history_header + test_rows("2025-12-29T09:00:00+08:00", 4711, test_id(1), 100), "",
                     {"4711 1 100 100 2025-12-29 2025-12-29"}, {"2026-W01"}, {"2025-W"}},
        // The date is the one written, whatever the offset.
        history_case{"offsets_of_utc",
                     history_header + test_rows("2026-12-01T23:30:00+00:00", 4711, test_id(1), 100)
                         + test_rows("2026-12-02T23:30:00Z", 4711, test_id(2), 100),
                     "", {"4711 2 100 100 2026-12-01 2026-12-02"}, {}, {}},
        history_case{"saved_again_by_a_spreadsheet",
                     saved_by_a_spreadsheet(history_header + test_rows(day1, 4711, test_id(1), 100) + test_rows(day2, 4711, test_id(2), 70)), "",
                     {"4711 2 100 70 2026-12-01 2026-12-02"}, {}, {}},
        history_case{"a_doubled_quote_in_a_word",
                     history_header + std::regex_replace(test_rows(day1, 4711, test_id(1), 100), std::regex(",Li,"), ",\"O\"\"Neil\","), "",
                     {"4711 1 100 100 2026-12-01 2026-12-01"}, {"O\"Neil"}, {"O\"\"Neil"}},
        history_case{"a_line_longer_than_the_readers_block",
                     history_header + test_rows(day1, 4711, test_id(1), 100) + std::string(600 * 1024, 'x') + "\r\n"
                         + test_rows(day2, 4711, test_id(2), 70),
                     left_out_note("1 line that is no history row"), {"4711 2 100 70 2026-12-01 2026-12-02"}, {}, {}},
        history_case{"an_unknown_kind",
                     history_header + with_field(test_rows(day1, 4711, test_id(1), 100), 4, "quiz") + test_rows(day2, 4711, test_id(2), 70),
                     left_out_note("1 line that is no history row") + left_out_note("1 test with rows missing or doubled"),
                     {"4711 1 70 70 2026-12-02 2026-12-02"}, {}, {}},
        history_case{"an_operand_out_of_range",
                     history_header + with_field(test_rows(day1, 4711, test_id(1), 100), 6, "100") + test_rows(day2, 4711, test_id(2), 70),
                     left_out_note("1 line that is no history row") + left_out_note("1 test with rows missing or doubled"),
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
    folder.write(name, history_header + std::regex_replace(test_rows(day1, 4711, test_id(1), 40), std::regex(",Li,class3,"),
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
    EXPECT_EQ(firsts, 3u) << page_run.out; // Progress, Mastery and Needs help

    options.arguments = {"--report", "--history=" + name};
    const transcript text_run = run_piped(folder.path(), "", 10s, options);
    EXPECT_TRUE(exited_cleanly(text_run.exit)) << describe(text_run.exit) << text_run.err;
    EXPECT_EQ(text_run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(count_of(text_run.out, "History file: h<i>&'\\x1b[2J.csv\n"), 1u) << text_run.out;
    EXPECT_EQ(count_of(text_run.out, "<b>&amp;"), 3u) << text_run.out;
    EXPECT_EQ(count_of(text_run.out, "\\x1b]0;x\\x07"), 2u) << text_run.out;
}

} // namespace
