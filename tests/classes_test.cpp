#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/driver.h"
#include "support/page.h"
#include "support/records.h"
#include "support/report_runs.h"

// Several classes, each with its history (--history once for each -f,
// paired in order): each file's part has the sections of its own
// history, and the sections of all of them together follow the table.

namespace {

// The kept history's rows of the pupils `numbers`, under its header.
std::string rows_of(const std::string& history, const std::vector<std::string>& numbers)
{
    std::string kept = history.substr(0, history.find('\n') + 1);
    for (std::size_t at = kept.size(); at < history.size();) {
        const std::size_t end = history.find('\n', at) + 1;
        const std::string line = history.substr(at, end - at);
        for (const std::string& number : numbers)
            if (line.find("," + number + ",") != std::string::npos)
                kept += line;
        at = end;
    }
    return kept;
}

class classes : public report_runs {
protected:
    void SetUp() override
    {
        const std::string history = file_bytes(std::string(SUMDRILL_HISTORY_FILES) + "/class.csv");
        folder.write("4a.dat", file_of({{"Wang", 4711, 50, "class3"}, {"Li", 4712, 85, "class3"}}));
        folder.write("4b.dat", file_of({{"Zhao", 4713, 90, "class4"}}));
        folder.write("4a.csv", rows_of(history, {"4711", "4712"}));
        folder.write("4b.csv", rows_of(history, {"4713"}));
    }
};

// The pupils of each table of the history's sections in the text, in
// order, under the line that names its history.
std::vector<std::string> progress_of(const std::string& text)
{
    static const std::regex line(R"((History files?: [^\n]*)|\n    (47\d\d)  )");
    std::vector<std::string> seen;
    for (auto at = std::sregex_iterator(text.begin(), text.end(), line); at != std::sregex_iterator(); ++at)
        seen.push_back((*at)[1].matched ? (*at)[1].str() : (*at)[2].str());
    return seen;
}

TEST_F(classes, each_part_has_its_own_history_and_all_files_all_of_them)
{
    const std::string text = output_of({"-f", "4a.dat", "-f", "4b.dat", "--report", "--history=4a.csv",
                                        "--history=4b.csv"},
                                       {{"LC_ALL", "C.UTF-8"}});
    // Each history's lines follow its file's chart, before the next part.
    const std::size_t a = text.find("Record file: 4a.dat");
    const std::size_t b = text.find("Record file: 4b.dat");
    const std::size_t all = text.find("All files");
    EXPECT_LT(a, text.find("History file: 4a.csv")) << text;
    EXPECT_LT(text.find("History file: 4a.csv"), b) << text;
    EXPECT_LT(b, text.find("History file: 4b.csv")) << text;
    EXPECT_LT(text.find("History file: 4b.csv"), all) << text;
    EXPECT_LT(text.find("Students:"), text.find("History files: 4a.csv, 4b.csv")) << text;
    // Progress, Mastery, Needs help, Practice: 4711 and 4712's rows in
    // 4a's, 4713's in 4b's, every one in all of them. 4713 had no test for
    // 20 days only beside 4a's later tests; 4711 practised.
    EXPECT_EQ(progress_of(text), (std::vector<std::string>{"History file: 4a.csv", "4711", "4712", "4711", "4712",
                                                           "4711", "4711", "History file: 4b.csv", "4713", "4713",
                                                           "History files: 4a.csv, 4b.csv", "4711", "4712", "4713",
                                                           "4711", "4712", "4713", "4711", "4713", "4711"}))
        << text;

    const std::string html = output_of({"-f", "4a.dat", "-f", "4b.dat", "--report=html", "--history=4a.csv",
                                        "--history=4b.csv"},
                                       {{"LC_ALL", "C.UTF-8"}});
    std::vector<std::string> order;
    const parsed_page page(html);
    ASSERT_TRUE(page.ok()) << html;
    page.each_element([&order](xmlNode* node) {
        const std::string text = parsed_page::text_of(node);
        if ((parsed_page::name_of(node) == "h2" && parsed_page::attribute(node, "class") == "part")
            || (parsed_page::name_of(node) == "p" && text.starts_with("History file")))
            order.push_back(text);
    });
    EXPECT_EQ(order, (std::vector<std::string>{"Record file: 4a.dat", "History file: 4a.csv", "Record file: 4b.dat",
                                               "History file: 4b.csv", "All files", "History files: 4a.csv, 4b.csv"}))
        << html;
}

// One history for several files is one block for all, after the table.
TEST_F(classes, one_history_for_several_files_is_one_block)
{
    const std::string text =
        output_of({"-f", "4a.dat", "-f", "4b.dat", "--report", "--history=4a.csv"}, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(progress_of(text),
              (std::vector<std::string>{"History file: 4a.csv", "4711", "4712", "4711", "4712", "4711", "4711"}))
        << text;
    EXPECT_LT(text.find("Students:"), text.find("History file: 4a.csv")) << text;
}

} // namespace
