/*
 * Runs the program with -f and checks that its test, search and clearing use the file named there,
 * while date.txt beside it keeps its bytes. One test drives a whole session through a pupil; the
 * table's rows pipe their input in and compare the screen. Both get their arguments from one
 * helper, and each works in a scratch folder of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"
#include "support/texts.h"

namespace {

using ::test_cases::PrintTo;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

const std::vector<stored_record> class_records = {{"Li", 7, 85, "Wei"}, {"Wang", 9, 60, "Fang"}};
const std::vector<stored_record> other_records = {{"Zhao", 7, 40, "Lei"}};

launch_options with_file(const std::string& file)
{
    launch_options options;
    options.arguments = {"-f", file};
    return options;
}

// A test with -f appends its record to the file named, and date.txt in
// the folder stays as it was.
TEST(file_option, test_appends_to_the_named_file)
{
    scratch_dir folder;
    fs::create_directory(folder / "class");
    folder.write("class/results.dat", file_of(class_records));
    folder.write("date.txt", file_of(other_records));
    program run(folder.path(), with_file("class/results.dat"));
    pupil p(run);
    p.take_test("1111111111", "SMART", "Liu 12 Min\n");
    const exit_result ended = p.quit();
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());

    std::vector<stored_record> wanted = class_records;
    // The typed line gives the name, the number and the last field; the score, 100, comes from the
    // test itself. The record has to stand last, after the two already there.
    wanted.push_back({"Liu", 12, 100, "Min"});
    EXPECT_EQ(parse_records(folder.read("class/results.dat")), wanted);
    EXPECT_EQ(folder.read("date.txt"), file_of(other_records));
}

// The search and the clearing use the named file too; a file in a folder
// that does not exist gives their usual texts.
struct file_case {
    const char* name;
    const char* file; // for -f; the folder holds class.dat and date.txt
    const char* input;
    std::string output; // after the first menu
    bool class_emptied;
};

// A search that can't open its file goes back to the menu, so its row types 0 to leave. The
// clearing and the test end the program at that point, so their rows type nothing more and expect
// no second menu.
const file_case file_cases[] = {
    {"search_finds_in_the_named_file", "class.dat", "4\n9\ny\n0\n",
     search_prompt() + search_offer() + search_shown({"Wang", 9, 60, "Fang"}) + menu_screen(), false},
    {"search_does_not_look_in_date_txt", "class.dat", "4\n7\nn\n0\n",
     search_prompt() + search_offer() + search_not_found() + menu_screen(), false},
    {"clearing_empties_the_named_file", "class.dat", "3\n0\n", menu_screen(), true},
    {"search_in_a_missing_folder", "absent/class.dat", "4\n0\n", "can not open\n" + menu_screen(), false},
    {"clearing_in_a_missing_folder", "absent/class.dat", "3\n", console("can not open！\n"), false},
    {"test_in_a_missing_folder", "absent/class.dat", "2\n", console("can not open！\n"), false},
};

class named_file : public testing::TestWithParam<file_case> {};

TEST_P(named_file, is_the_one_used)
{
    const file_case& c = GetParam();
    scratch_dir folder;
    folder.write("class.dat", file_of(class_records));
    // Numbers 7 and 9 are in both files with different records: a search for 9 that read this one
    // would show 10 and Other, not 60 and Fang.
    folder.write("date.txt", file_of({{"Wang", 9, 10, "Other"}, {"Zhao", 7, 40, "Lei"}}));
    const std::string date_before = folder.read("date.txt");

    transcript result = run_piped(folder.path(), c.input, 20s, with_file(c.file));
    EXPECT_TRUE(exited_cleanly(result.exit)) << describe(result.exit);
    EXPECT_EQ(result.out, menu_screen() + c.output);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(folder.read("class.dat"), c.class_emptied ? "" : file_of(class_records));
    EXPECT_EQ(folder.read("date.txt"), date_before);
    // Checked for every row: a path into a missing folder must not bring that folder into being.
    EXPECT_FALSE(fs::exists(folder / "absent"));
}

INSTANTIATE_TEST_SUITE_P(uses, named_file, testing::ValuesIn(file_cases), case_name);

} // namespace
