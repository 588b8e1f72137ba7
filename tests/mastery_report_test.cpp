/*
 * Runs the program on histories in scratch folders and checks what its report prints, then calls
 * the functions for reasons and table cells directly with numbers made by hand. Kept files give
 * whole sections to compare; rows built in the tests make classes whose counts can be worked out
 * on paper. For the maps a page is parsed, its squares are gathered by title with squares_of, and
 * a square's mark is read with mark_of. The tests share no state, as a run gets a folder of its
 * own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/driver.h"
#include "support/page.h"
#include "support/kept_files.h"
#include "reports/mastery_summary.h"

// The report's sections of the mastery model (Mastery, Most missed by
// kinds and facts, the two reasons of Needs help, Practice, the class's
// fact map) and one pupil's page, against tests/mastery/class.csv, as kept
// beside it: in each pupil of it one thing shows (see mastery_test.cpp).

namespace {

using namespace std::chrono_literals;
using ::test_cases::PrintTo;

// The bytes have to keep their \r\n: the tests that build histories find the end of the header row
// by it.
std::string kept(const std::string& name)
{
    return kept_bytes(std::filesystem::path(SUMDRILL_MASTERY_FILES) / name);
}

// The folder holds an empty date.txt and the class history, so the answers in the report can come
// from class.csv alone. It goes away on return, and the transcript carries all that callers need.
// LOCPATH points the C library at the locales made for the tests, so the system needs no zh_CN of
// its own.
transcript report_of(const std::vector<std::string>& arguments, const std::string& locale)
{
    scratch_dir folder;
    folder.write("date.txt", "");
    folder.write("class.csv", kept("class.csv"));
    launch_options options;
    options.arguments = arguments;
    options.environment = {{"LC_ALL", locale}, {"LOCPATH", SUMDRILL_TEST_LOCALES}};
    return run_piped(folder.path(), "", 20s, options);
}

struct output_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* locale;
    const char* from; // where the kept part starts; empty: the whole output
    const char* kept;
};

// The Chinese rows have their own starting words, since the heading that opens the compared part
// is translated too. Words that begin with "<" also tell the test that the output is a page.
const output_case output_cases[] = {
    {"text", {"--report", "--history=class.csv"}, "C.UTF-8", "History file:", "report.txt"},
    {"chinese_text", {"--report", "--history=class.csv"}, "zh_CN.UTF-8", "历史文件", "report.zh.txt"},
    {"page", {"--report=html", "--history=class.csv"}, "C.UTF-8", "<p class=\"file\">History file:", "report.html"},
    {"chinese_page", {"--report=html", "--history=class.csv"}, "zh_CN.UTF-8", "<p class=\"file\">历史文件", "report.zh.html"},
    {"one_pupils_page", {"--report=html", "--history=class.csv", "--student=104"}, "C.UTF-8", "", "student_104.html"},
};

class report_sections : public testing::TestWithParam<output_case> {};

TEST_P(report_sections, are_as_kept)
{
    const output_case& c = GetParam();
    // Without the locale there is no Chinese output to compare, so the two Chinese rows are
    // skipped, not failed; the C.UTF-8 rows run regardless.
    if (std::string_view(c.locale).starts_with("zh_CN")
        && !std::filesystem::exists(std::filesystem::path(SUMDRILL_TEST_LOCALES) / c.locale))
        GTEST_SKIP() << "no " << c.locale << " made with localedef";
    const transcript run = report_of(c.arguments, c.locale);
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    EXPECT_EQ(run.err, "");
    std::string part = run.out;
    // What stands before the starting words is not compared. In the text report a newline is put
    // in front of them, so that they match at the start of a line and not inside one; that newline
    // is taken off again below.
    if (*c.from != '\0') {
        const bool page = std::string_view(c.from).starts_with("<");
        // A heading that is not there gives npos, and substr would throw for a position past the
        // end. The smaller of npos and the size gives an empty part instead, which leaves the
        // verdict to the comparison.
        part = part.substr(std::min(part.find(page ? c.from : std::string("\n") + c.from), part.size()));
        // The kept part of a page ends before the closing tag of the body. With no such tag the
        // erase starts at the end and removes nothing.
        if (page)
            part.erase(std::min(part.rfind("</body>"), part.size()));
        else
            part.erase(0, 1);
    }
    EXPECT_EQ(part, kept(c.kept));
}

INSTANTIATE_TEST_SUITE_P(class_history, report_sections, testing::ValuesIn(output_cases), case_name);

// The squares of a page's maps, by their titles.
std::map<std::string, xmlNode*> squares_of(const parsed_page& page)
{
    std::map<std::string, xmlNode*> squares;
    for (xmlNode* map : page.find("svg", "map"))
        page.each_element([&](xmlNode* node) {
            if (parsed_page::name_of(node) != "g")
                return;
            // Climbs from the group towards the root, so a square is taken at whatever depth it
            // lies below the map, and a group outside the map is passed over.
            for (xmlNode* up = node->parent; up != nullptr; up = up->parent)
                if (up == map)
                    for (xmlNode* title : parsed_page::children(node, "title"))
                        squares[parsed_page::text_of(title)] = node;
        });
    return squares;
}

// An empty string stands for a square without a text element: a fact nobody answered on the
// class's map, a new one on a pupil's.
std::string mark_of(xmlNode* square)
{
    const std::vector<xmlNode*> marks = parsed_page::children(square, "text");
    return marks.empty() ? "" : parsed_page::text_of(marks.front());
}

// Every fact is one square of the class's map, titled with its pupils
// and answers, and marked with its band as well as coloured: 12+5 is
// mastered by 101 of the six, 40+5 by 101 alone, 23-7 answered once and
// by nobody mastered, 49+1 answered by nobody and so hatched, unmarked.
TEST(class_fact_map, has_a_titled_square_for_every_fact)
{
    const transcript run = report_of({"--report=html", "--history=class.csv"}, "C.UTF-8");
    ASSERT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    const parsed_page page(run.out);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.find("svg", "map").size(), 2U);
    const std::map<std::string, xmlNode*> squares = squares_of(page);
    // 675 pairs of numbers, each with plus and with minus.
    EXPECT_EQ(squares.size(), 1350U);
    const struct {
        const char* title;
        // The mark is the band, not the number of pupils: 1 of 6 is about 17%, in the band from 1
        // to 24%, so it is 1. A 0 means answered but mastered by nobody, which differs from the
        // empty mark of a fact without answers.
        const char* mark;
    } expected[] = {
        {"12+5: 1 of 6 mastered, 4 answers", "1"},
        {"8+7: 1 of 6 mastered, 3 answers", "1"},
        {"40+5: 1 of 6 mastered, 3 answers", "1"},
        {"23-7: 0 of 6 mastered, 1 answer", "0"},
        {"49+1: 0 of 6 mastered, 0 answers", ""},
        {"40+4: 1 of 6 mastered, 4 answers", "1"},
    };
    for (const auto& each : expected) {
        SCOPED_TRACE(each.title);
        const auto found = squares.find(each.title);
        ASSERT_NE(found, squares.end());
        EXPECT_EQ(mark_of(found->second), each.mark);
    }
}

// The pupil's map has their states: 104 mastered 8+7 after a practice,
// knows 11+2 from one test, never met 49+1.
TEST(pupil_fact_map, marks_each_fact_with_its_state)
{
    const transcript run = report_of({"--report=html", "--history=class.csv", "--student=104"}, "C.UTF-8");
    ASSERT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    const parsed_page page(run.out);
    ASSERT_TRUE(page.ok());
    const std::map<std::string, xmlNode*> squares = squares_of(page);
    EXPECT_EQ(squares.size(), 1350U);
    // 14-6 stands beside 8+7 so that a subtraction is looked up as well as additions.
    for (const auto& [title, mark] : std::map<std::string, std::string>{
             {"8+7: mastered", "M"}, {"14-6: mastered", "M"}, {"11+2: fluent", "F"}, {"49+1: new", ""}}) {
        SCOPED_TRACE(title);
        const auto found = squares.find(title);
        ASSERT_NE(found, squares.end());
        EXPECT_EQ(mark_of(found->second), mark);
    }
}

// Five pupils: 1+1 mastered by one of them, 2+1 by two, and so on to 5+1
// by all five; 6+1 only missed. The bands' bounds are a quarter, a half
// and three quarters of the class.
std::string history_of_bands()
{
    // The header row is taken from class.csv with its line end, and the rows below have to follow
    // its order of columns.
    std::string rows = kept("class.csv").substr(0, kept("class.csv").find("\r\n") + 2);
    // Two dates, because fluent answers on a single date do not make a fact mastered.
    for (int day : {13, 14})
        for (int pupil = 1; pupil <= 5; ++pupil) {
            int question = 0;
            // Starting at the pupil's own number makes a staircase: pupil 1 answers 1+1 to 5+1,
            // pupil 5 just 5+1. So 3+1 is answered by pupils 1 to 3 on both days, which gives 3 of
            // 5 mastered and 6 answers.
            for (int first = pupil; first <= 5; ++first)
                rows += "2023-11-" + std::to_string(day) + "T10:0" + std::to_string(pupil) + ":00+08:00," + std::to_string(pupil)
                        + ",p,c,practice," + std::to_string(++question) + "," + std::to_string(first) + ",+,1,"
                        + std::to_string(first + 1) + "," + std::to_string(first + 1) + ",,,10,1.0\r\n";
        }
    // Pupil 1 answers 8, 9 and 0 where 7 is right, for no points, ten times over. The fact then
    // has answers but no master, which sets band 0 apart from a fact not answered.
    for (int question = 1; question <= 10; ++question)
        rows += "2023-11-14T11:00:00+08:00,1,p,c,test," + std::to_string(question) + ",6,+,1,7,8,9,0,0,2.0\r\n";
    return rows;
}

// The shares are 20, 40, 60, 80 and 100%, so 4 of 5 and 5 of 5 both fall in the top band and carry
// a 4. The lookup uses the full title, so a wrong count of pupils or answers fails there, before
// the mark is compared.
TEST(class_fact_map, bands_the_share_mastered_by_quarters)
{
    scratch_dir folder;
    folder.write("date.txt", "");
    folder.write("class.csv", history_of_bands());
    launch_options options;
    options.arguments = {"--report=html", "--history=class.csv"};
    options.environment = {{"LC_ALL", "C.UTF-8"}};
    const transcript run = run_piped(folder.path(), "", 20s, options);
    ASSERT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    const parsed_page page(run.out);
    ASSERT_TRUE(page.ok());
    const std::map<std::string, xmlNode*> squares = squares_of(page);
    for (const auto& [title, mark] : std::map<std::string, std::string>{{"1+1: 1 of 5 mastered, 2 answers", "1"},
                                                                        {"2+1: 2 of 5 mastered, 4 answers", "2"},
                                                                        {"3+1: 3 of 5 mastered, 6 answers", "3"},
                                                                        {"4+1: 4 of 5 mastered, 8 answers", "4"},
                                                                        {"5+1: 5 of 5 mastered, 10 answers", "4"},
                                                                        {"6+1: 0 of 5 mastered, 10 answers", "0"}}) {
        SCOPED_TRACE(title);
        const auto found = squares.find(title);
        ASSERT_NE(found, squares.end());
        EXPECT_EQ(mark_of(found->second), mark);
    }
}

// A map's <desc> gives a screen reader its figures: for each kind of its
// facts, how many there are and how many show each entry of the key, as
// counted here from the map's own squares.
struct map_words_case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> key; // a square's mark, and its words
};

// The order of the entries matters: the test writes its expected words in the order of the key,
// and the description has to list them the same way.
const map_words_case map_words_cases[] = {
    {"class_map", {"--report=html", "--history=class.csv"},
     {{"", "not answered"}, {"0", "0% mastered"}, {"1", "1-24% mastered"}, {"2", "25-49% mastered"},
      {"3", "50-74% mastered"}, {"4", "75-100% mastered"}}},
    {"pupils_map", {"--report=html", "--history=class.csv", "--student=104"},
     {{"", "new"}, {"L", "learning"}, {"F", "fluent"}, {"M", "mastered"}}},
};

class fact_map_words : public testing::TestWithParam<map_words_case> {};

TEST_P(fact_map_words, hold_the_figures_of_every_kind)
{
    scratch_dir folder;
    folder.write("date.txt", "");
    // The header is cut from the second history, since it would otherwise stand among the rows.
    // Pupil 104, whose page one case asks for, comes from class.csv.
    folder.write("class.csv", history_of_bands() + kept("class.csv").substr(kept("class.csv").find("\r\n") + 2));
    launch_options options;
    options.arguments = GetParam().arguments;
    options.environment = {{"LC_ALL", "C.UTF-8"}};
    const transcript run = run_piped(folder.path(), "", 20s, options);
    ASSERT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    const parsed_page page(run.out);
    ASSERT_TRUE(page.ok());
    const std::vector<xmlNode*> maps = page.find("svg", "map");
    ASSERT_EQ(maps.size(), 2U);
    // Indexed by the kind worked out below, so the order must stay: 0 and 1 for addition, 2 and 3
    // for subtraction.
    const char* const kinds[] = {"addition without carrying", "addition with carrying", "subtraction without borrowing",
                                 "subtraction with borrowing"};
    const auto& key = GetParam().key;
    std::set<std::string> marks_seen;
    for (std::size_t at = 0; at < maps.size(); ++at) {
        std::map<int, std::vector<int>> counts; // by kind, by entry of the key
        for (xmlNode* square : parsed_page::children(maps[at], "g")) {
            const std::string title = parsed_page::text_of(parsed_page::children(square, "title").front());
            int first = 0, second = 0;
            char operation = 0;
            // The %c takes the operation, so 23-7 is read as 23, '-' and 7, not with -7 as the
            // second number. The counts after the colon are left unread.
            ASSERT_EQ(std::sscanf(title.c_str(), "%d%c%d", &first, &operation, &second), 3) << title;
            // Worked out here from the ones digits and not with the program's own function, so the
            // two check each other. 26+16 has 6+6=12, at least 10, and is kind 1; 20-3 has 0 below
            // 3 and is kind 3.
            const int kind = operation == '+' ? (first % 10 + second % 10 >= 10 ? 1 : 0) : (first % 10 < second % 10 ? 3 : 2);
            const auto entry = std::ranges::find(key, mark_of(square), &std::pair<std::string, std::string>::first);
            ASSERT_NE(entry, key.end()) << title;
            marks_seen.insert(entry->first);
            // The first square of a kind makes its zeros, and later calls change nothing. Entries
            // that no square shows stay 0 and are still written into the words.
            counts[kind].resize(key.size());
            ++counts[kind][static_cast<std::size_t>(entry - key.begin())];
        }
        std::string words;
        // The map goes through the kinds in rising order. A kind without squares here has no
        // entry, so the words leave it out.
        for (const auto& [kind, entries] : counts) {
            const int facts = std::accumulate(entries.begin(), entries.end(), 0);
            words += (words.empty() ? "" : "; ") + std::string(kinds[kind]) + ": " + std::to_string(facts) + " facts";
            for (std::size_t entry = 0; entry < key.size(); ++entry)
                words += ", " + key[entry].second + " " + std::to_string(entries[entry]);
        }
        const std::vector<xmlNode*> desc = parsed_page::children(maps[at], "desc");
        ASSERT_EQ(desc.size(), 1U);
        EXPECT_EQ(parsed_page::text_of(desc.front()), words);
    }
    // Squares of several entries, so that a count put in the wrong one shows.
    EXPECT_GE(marks_seen.size(), 3U);
}

INSTANTIATE_TEST_SUITE_P(pages, fact_map_words, testing::ValuesIn(map_words_cases), case_name);

struct reason_case {
    const char* name;
    std::uint64_t answers; // of subtraction with borrowing
    std::uint64_t right;
    double median;       // the pupil's, in tenths
    double class_median; // in tenths
    std::vector<std::string> reasons;
};

// Most rows sit close to a limit: 2 of 5 right is a reason and 3 of 5 is none; 4 answers are too
// few even with none right; a median of 40 tenths against 20 is twice the class's, and 39 is not.
// When both reasons hold, the kind comes before the time.
const reason_case reason_cases[] = {
    {"two_of_five_right", 5, 2, 20, 20, {"subtraction with borrowing: 2 of 5 right at once"}},
    {"three_of_five_right", 5, 3, 20, 20, {}},
    {"none_right_of_four", 4, 0, 20, 20, {}},
    {"twice_the_class", 5, 5, 40, 20, {"median 4.0 s a question, twice the class's 2.0 s or more"}},
    {"just_under_twice", 5, 5, 39, 20, {}},
    {"both", 6, 0, 65, 25,
     {"subtraction with borrowing: 0 of 6 right at once", "median 6.5 s a question, twice the class's 2.5 s or more"}},
};

class help_reasons_of_the_model : public testing::TestWithParam<reason_case> {};

TEST_P(help_reasons_of_the_model, are_a_kind_mostly_missed_and_a_slow_pupil)
{
    const reason_case& c = GetParam();
    // Just one kind is filled in and the others keep their defaults, so a reason about a kind can
    // be traced to these two numbers.
    pupil_summary pupil;
    pupil.kinds[static_cast<int>(fact_kind::subtraction_borrowing)].answers = c.answers;
    pupil.kinds[static_cast<int>(fact_kind::subtraction_borrowing)].right_at_once = c.right;
    pupil.median_tenths = c.median;
    class_mastery summary;
    summary.median_tenths = c.class_median;
    EXPECT_EQ(mastery_reasons(pupil, summary, language::english), c.reasons);
}

INSTANTIATE_TEST_SUITE_P(pupils, help_reasons_of_the_model, testing::ValuesIn(reason_cases), case_name);

// Twelve facts, each missed three times by the one pupil, and 40+1, fluent
// ten times in one test but on one day, so not mastered: all thirteen
// share the first place, ten are shown in the order of the facts, and the
// last line says three more tie.
TEST(most_missed_facts, show_ten_and_say_how_many_more_tie)
{
    std::string rows = kept("class.csv").substr(0, kept("class.csv").find("\r\n") + 2);
    // Practices on the 11th, 12th and 13th ask 20+1 to 20+12 once each, and the answer given is 0,
    // for no points.
    for (int practice = 1; practice <= 3; ++practice)
        for (int question = 1; question <= 12; ++question)
            rows += "2023-11-1" + std::to_string(practice) + "T10:00:00+08:00,7,p,c,practice," + std::to_string(question)
                    + ",20," + "+," + std::to_string(question) + "," + std::to_string(20 + question) + ",0,,,0,1.0\r\n";
    // 40+1 has 10 answers where the others have 3 and still shares their place, because places go
    // by how many pupils have not mastered the fact, here 1.
    for (int question = 1; question <= 10; ++question)
        rows += "2023-11-14T11:00:00+08:00,7,p,c,test," + std::to_string(question) + ",40,+,1,41,41,,,10,2.0\r\n";
    scratch_dir folder;
    folder.write("date.txt", "");
    folder.write("class.csv", rows);
    launch_options options;
    options.arguments = {"--report", "--history=class.csv"};
    options.environment = {{"LC_ALL", "C.UTF-8"}};
    const transcript run = run_piped(folder.path(), "", 20s, options);
    ASSERT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    std::string shown;
    // The blanks keep the columns in line: 20+1 has 4 characters and 17 blanks, 20+10 has 5 and
    // 16, so 21 either way. The 3 facts not shown are 20+11, 20+12 and 40+1.
    for (int second = 1; second <= 10; ++second)
        shown += "      1  20+" + std::to_string(second) + std::string(second < 10 ? 17 : 16, ' ') + "1        3\n";
    EXPECT_NE(run.out.find("  place  fact   not mastered by  answers\n" + shown + "  and 3 more with as many\n"),
              std::string::npos)
        << run.out;
}

struct cell_case {
    const char* name;
    std::uint64_t part;
    std::uint64_t whole;
    double tenths;
    const char* share;
    const char* seconds;
};

// Shares and seconds rounded half up; none is a dash; a median at the top
// of the counts is "or more".
const cell_case cell_cases[] = {
    {"two_in_three", 2, 3, 22.5, "67%", "2.3"},
    {"one_in_three", 1, 3, 22.4, "33%", "2.2"},
    {"one_in_eight", 1, 8, 0, "13%", "0.0"},
    {"none", 0, 0, -1, "-", "-"},
    {"all_and_slow", 5, 5, 300, "100%", "30.0+"},
};

class report_cells : public testing::TestWithParam<cell_case> {};

// 22.5 tenths are 2.25 s, exactly half way: rounding half to even would give 2.2, and 2.3 is
// wanted. In the same way 1 of 8 is 12.5% and becomes 13%. A median of -1 is what median_tenths
// gives when there are no times.
TEST_P(report_cells, round_half_up)
{
    EXPECT_EQ(share_of(GetParam().part, GetParam().whole), GetParam().share);
    EXPECT_EQ(seconds_of(GetParam().tenths), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(cells, report_cells, testing::ValuesIn(cell_cases), case_name);

struct refused_case {
    const char* name;
    std::vector<std::string> arguments;
    // Compared as a beginning, so the usage text after it can change without touching these rows.
    const char* err_starts;
};

// A number without a row is a matter of the data, so its message names the history; the other rows
// are wrong command lines and get the usage. 10x is refused whole, not read as 10.
const refused_case refused_cases[] = {
    {"a_number_with_no_row", {"--report=html", "--history=class.csv", "--student=4799"},
     "sumdrill: class.csv: no row of student number 4799\n"},
    {"the_text_report", {"--report", "--history=class.csv", "--student=104"},
     "sumdrill: option '--student' needs '--report=html' and '--history=HISTORY'\nusage:"},
    {"without_a_history", {"--report=html", "--student=104"},
     "sumdrill: option '--student' needs '--report=html' and '--history=HISTORY'\nusage:"},
    {"no_number", {"--report=html", "--history=class.csv", "--student=10x"},
     "sumdrill: option '--student' takes a student number\nusage:"},
};

class student_page : public testing::TestWithParam<refused_case> {};

// For 4799 the program has to read the history before it can know that no row has the number, and
// even then nothing of a page may have been written.
TEST_P(student_page, is_refused_with_one_reason)
{
    const transcript run = report_of(GetParam().arguments, "C.UTF-8");
    EXPECT_TRUE(run.exit.exited && run.exit.code == 1) << describe(run.exit);
    EXPECT_TRUE(run.err.starts_with(GetParam().err_starts)) << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(refused, student_page, testing::ValuesIn(refused_cases), case_name);

} // namespace
