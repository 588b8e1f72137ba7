#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/driver.h"
#include "support/records.h"
#include "support/texts.h"
#include "support/whole_test.h"

// One whole test, typed and seen as a pupil does, against a transcript
// kept in tests/transcripts/: every byte the program writes, from the menu
// to the menu again (support/whole_test.h).

namespace {

// The file as kept, in UTF-8, in the console's encoding.
std::string kept_transcript(const std::string& name)
{
    return console(file_bytes(std::string(SUMDRILL_TRANSCRIPTS) + "/" + name));
}

transcript run_whole_test(const scratch_dir& folder, std::vector<std::string> arguments = {})
{
    return run_piped(folder.path(), whole_test_typed, std::chrono::seconds(20), fixed_clock_options(std::move(arguments)));
}

TEST(golden_transcript, whole_test_with_every_kind_of_answer)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const std::string expected = kept_transcript("whole_test.txt");
    ASSERT_FALSE(expected.empty()) << "no " << SUMDRILL_TRANSCRIPTS << "/whole_test.txt";
    scratch_dir folder;
    transcript run = run_whole_test(folder);

    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(parse_records(folder.read("date.txt")),
              (std::vector<stored_record>{{"Wang", 4711, 64, "class3"}}));
    EXPECT_FALSE(std::filesystem::exists(folder / "history.csv"));
}

// The same test with a history: the screens as without it, and its ten
// rows as kept in tests/history/whole_test.csv (the seconds are the fixed
// clock's steps), whose points add up to the record's score.
TEST(golden_transcript, whole_test_keeps_its_rows_in_the_history)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const std::string expected_rows = file_bytes(std::string(SUMDRILL_HISTORY_FILES) + "/whole_test.csv");
    ASSERT_FALSE(expected_rows.empty()) << "no " << SUMDRILL_HISTORY_FILES << "/whole_test.csv";
    scratch_dir folder;
    transcript run = run_whole_test(folder, {"--history=history.csv"});

    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
    EXPECT_EQ(run.out, kept_transcript("whole_test.txt"));
    EXPECT_EQ(run.err, "");
    const std::string rows = folder.read("history.csv");
    EXPECT_EQ(rows, expected_rows);

    const auto records = parse_records(folder.read("date.txt"));
    ASSERT_TRUE(records && records->size() == 1);
    int points = 0;
    std::istringstream lines(rows);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        // points comes before the seconds and the id
        std::size_t end = line.rfind(',');
        end = line.rfind(',', end - 1);
        const std::size_t before = line.rfind(',', end - 1);
        points += std::stoi(line.substr(before + 1, end - before - 1));
    }
    EXPECT_EQ(points, records->front().score);
}

} // namespace
