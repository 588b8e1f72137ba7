#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/driver.h"
#include "support/records.h"
#include "support/texts.h"

// One whole test, typed and seen as a pupil does, against a transcript
// kept in tests/transcripts/: every byte the program writes, from the menu
// to the menu again. The clock is fixed (support/fixed_clock.cpp), so the
// questions are always those below; they are the C library's for that
// seed, so this runs against the native program only.

namespace {

// The questions of 2023-11-14 22:13:20 UTC, and what the pupil types.
const char* const typed = "2\n"
                          "37\n"              // 41-4: right at once, 10 points
                          "25\n26\n"          // 32-6: right at the second try, 7
                          "15\nabc 16\n16\n"  // 26-10: at the third, after text (a wrong try), 5
                          "12\n10\n9\n"       // 8+3: missed, 0
                          "1\n3\n-2\n"        // 9-7: missed, 0
                          "5\n"               // 12-7: right, 10
                          "41\n"              // 44-3: right, 10
                          "21\n20\n"          // 18+2: at the second try, 7
                          "33\n35\n34\n"      // 30+4: at the third try, 5
                          "42\n"              // 26+16: right, 10
                          "Wang 4711 class3\n" // the student information
                          "0\n";

std::string kept_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The file as kept, in UTF-8, in the console's encoding.
std::string kept_transcript(const std::string& name)
{
    return console(kept_file(std::string(SUMDRILL_TRANSCRIPTS) + "/" + name));
}

// The whole test, typed, with the clock fixed, in the time zone of
// Beijing (as a POSIX rule, which needs no zone files).
transcript run_whole_test(const scratch_dir& folder, std::vector<std::string> arguments = {})
{
    launch_options fixed_clock;
    fixed_clock.arguments = std::move(arguments);
    fixed_clock.environment = {{"TZ", "CST-8"}};
    fixed_clock.before_exec = [] {
        setenv("LC_ALL", std::string_view(SUMDRILL_TEST_ENCODING) == "UTF-8" ? "C.UTF-8" : "C", 1);
        setenv("LD_PRELOAD", SUMDRILL_FIXED_CLOCK, 1);
        // A sanitizer build wants its runtime first; the clock comes first.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    };
    return run_piped(folder.path(), typed, std::chrono::seconds(20), fixed_clock);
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
    const std::string expected_rows = kept_file(std::string(SUMDRILL_HISTORY_FILES) + "/whole_test.csv");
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
