#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cases.h"
#include "support/driver.h"
#include "support/page.h"
#include "support/records.h"
#include "support/report_runs.h"
#include "support/texts.h"

// The class list beside the records (--roster=FILE): who on it has no
// test, which numbers are on no list, where the name typed is not the
// list's, the history's sections in the list's names, and the lists that
// are refused.

namespace {

using ::test_cases::PrintTo;

// A class of four on the list, of whom three took tests, one under a
// classmate's name, and a number on no list.
const std::vector<stored_record> class_records = {
    {"Wang", 4711, 90, "4a"}, {"WangFang", 4712, 40, "4a"}, {"Zhao", 4799, 70, "4b"}, {"LiNa", 4714, 80, "4a"}};

using cells = std::vector<std::vector<std::string>>;

// The rows of the class list's table on the page.
cells list_rows(const parsed_page& page)
{
    cells rows;
    for (xmlNode* table : page.find("table", "students list"))
        for (xmlNode* body : parsed_page::children(table, "tbody"))
            for (xmlNode* row : parsed_page::children(body, "tr")) {
                rows.emplace_back();
                for (xmlNode* cell : parsed_page::children(row, "td"))
                    rows.back().push_back(parsed_page::text_of(cell));
            }
    return rows;
}

struct list_case {
    const char* name;
    std::string roster; // as the file holds it
    cells notes;        // the table's rows: number, the list's name[, its class], the note
};

const list_case list_cases[] = {
    {"missing_pupil_unknown_number_and_another_name",
     "number,name,class\r\n4711,Wang,4a\r\n4712,Li Na,4a\r\n4713,Sun Wei,4a\r\n4714,Li Na,4a\r\n",
     {{"4712", "Li Na", "4a", "typed WangFang"},
      {"4713", "Sun Wei", "4a", "no test yet"},
      {"4799", "", "", "not on the list; typed Zhao 4b"}}},
    // A pupil types a name in one word, in any case.
    {"names_as_typed_in_another_case_or_without_spaces",
     "name,number\nwang,4711\nWang Fang,4712\nLI NA,4714\nZhao,4799\n", {}},
    {"columns_in_another_order_without_a_class", "name,number\nWang,4711\nLi Na,4712\n",
     {{"4712", "Li Na", "typed WangFang"}, {"4714", "", "not on the list; typed LiNa 4a"},
      {"4799", "", "not on the list; typed Zhao 4b"}}},
    {"in_gbk_with_a_quoted_comma", gbk("number,name,class\n\"4711\",\"王, 五\",四班\n") ,
     {{"4711", "王, 五", "四班", "typed Wang"}, {"4712", "", "", "not on the list; typed WangFang 4a"},
      {"4714", "", "", "not on the list; typed LiNa 4a"}, {"4799", "", "", "not on the list; typed Zhao 4b"}}},
    {"with_a_byte_order_mark", "\xef\xbb\xbfnumber,name\n4711,Wang\n4712,WangFang\n4714,LiNa\n4799,Zhao\n", {}},
};

class class_list : public report_runs, public testing::WithParamInterface<list_case> {};

TEST_P(class_list, notes_who_is_missing_unknown_or_named_otherwise)
{
    folder.write("4a.dat", file_of(class_records));
    folder.write("roster.csv", GetParam().roster);
    const std::string html = output_of({"-f", "4a.dat", "--report=html", "--roster=roster.csv"}, {{"LC_ALL", "C.UTF-8"}});
    const parsed_page page(html);
    ASSERT_TRUE(page.ok()) << html;
    EXPECT_EQ(list_rows(page), GetParam().notes) << html;
    // The text says the same, each note whole on the line of its number.
    const std::string text = output_of({"-f", "4a.dat", "--report", "--roster=roster.csv"}, {{"LC_ALL", "C.UTF-8"}});
    const std::size_t list = text.find("\nClass list: roster.csv\n");
    ASSERT_NE(list, std::string::npos) << text;
    for (const std::vector<std::string>& row : GetParam().notes) {
        const std::size_t at = text.find("  " + row.front() + "  ", list);
        ASSERT_NE(at, std::string::npos) << row.front() << " in\n" << text;
        EXPECT_EQ(text.substr(at, text.find('\n', at) - at).ends_with(row.back()), true) << text;
    }
    if (GetParam().notes.empty()) {
        EXPECT_NE(text.find("\nClass list: roster.csv\n  None.\n"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(rosters, class_list, testing::ValuesIn(list_cases), case_name);

// The history's sections name each pupil on the list as the list does,
// its class too; a pupil on no list keeps the words typed.
TEST_F(report_runs, history_sections_use_the_lists_names)
{
    folder.write("4a.dat", file_of(class_records));
    folder.write("class.csv", file_bytes(std::string(SUMDRILL_HISTORY_FILES) + "/class.csv"));
    folder.write("roster.csv", "number,name,class\n4711,Wang Ming,4a\n4712,Li Na,4a\n");
    const std::string html = output_of({"-f", "4a.dat", "--report=html", "--history=class.csv", "--roster=roster.csv"},
                                       {{"LC_ALL", "C.UTF-8"}});
    const parsed_page page(html);
    ASSERT_TRUE(page.ok()) << html;
    std::vector<std::vector<std::string>> progress;
    for (const std::vector<std::string>& row : student_rows(page))
        if (row.size() == 9 && row[5].starts_with("2026-")) // number, tests, three scores, two dates, two words
            progress.push_back({row[0], row[7], row[8]});
    EXPECT_EQ(progress, (std::vector<std::vector<std::string>>{
                            {"4711", "Wang Ming", "4a"}, {"4712", "Li Na", "4a"}, {"4713", "=SUM(A1)", "a<b,c"}}))
        << html;
}

// A list that is no class list is refused, with one line that says
// where and why, before any report.
struct bad_case {
    const char* name;
    std::string roster; // nothing: no such file
    std::string why;
};

const bad_case bad_cases[] = {
    {"empty", "", "line 1: no header; the header is number,name and an optional class"},
    {"no_name_column", "number,class\n1,4a\n", "line 1: the header must name the columns number and name"},
    {"unknown_column", "number,name,age\n1,Li,9\n", "line 1: unknown column 'age'; the header is number,name and an optional class"},
    {"a_column_twice", "number,name,number\n", "line 1: the column 'number' is named twice"},
    {"not_a_number", "number,name\n4711,Wang\n47a2,Li\n", "line 3: '47a2' is no student number"},
    {"beyond_a_student_number", "number,name\n99999999999,Li\n", "line 2: '99999999999' is no student number"},
    {"no_name", "number,name\n4711,\n", "line 2: no name"},
    {"a_field_too_many", "number,name\n4711,Li,4a\n", "line 2: 3 fields, not 2 as the header has"},
    {"one_field", "number,name\n4711\n", "line 2: 1 field, not 2 as the header has"},
    {"a_number_twice", "number,name\n12,Li\n13,Wu\n12,Ma\n", "line 4: the number 12 is on line 2 already"},
    {"a_quote_left_open", "number,name\n12,\"Li\n", "line 2: a quote is not closed"},
    {"no_such_file", "", "No such file or directory"},
};

class bad_rosters : public report_runs, public testing::WithParamInterface<bad_case> {};

TEST_P(bad_rosters, are_refused_with_one_line)
{
    folder.write("4a.dat", file_of(class_records));
    if (std::string_view(GetParam().name) != "no_such_file")
        folder.write("roster.csv", GetParam().roster);
    for (const char* format : {"--report", "--report=html"}) {
        SCOPED_TRACE(format);
        const transcript result = run({"-f", "4a.dat", format, "--roster=roster.csv"});
        EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "sumdrill: roster.csv: " + GetParam().why + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(rosters, bad_rosters, testing::ValuesIn(bad_cases), case_name);

} // namespace
