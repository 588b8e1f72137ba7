#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "records/import.h"

#include "support/cases.h"
#include "support/driver.h"
#include "support/records.h"
#include "support/texts.h"

// The record file of the old program, which wrote it through a text
// stream: every byte 0A of a record as 0D 0A. The import takes it back.

namespace {

using ::test_cases::PrintTo;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

// `file` with `bytes` put over what it holds from `at` on.
std::string overwritten(std::string file, std::size_t at, const std::string& bytes)
{
    return file.replace(at, bytes.size(), bytes);
}

// Every byte that a text stream turns or would turn: 0A in the numbers 10
// and 0x0A0A0A0A and in the score 10; 0D alone in 13; 0D 0A in 2573 and
// 0A 0D in 3338; 1A, at which such a stream stops reading, in 26; and
// words of the longest length, one with 1A and 0D in it.
const std::vector<stored_record> school = {
    {"Li", 10, 26, "grade3"},
    {"Wang", 13, 10, "\x1a\r"},
    {"Zhao", 26, 100, "y"},
    {"Sun", 2573, 70, "z"},
    {"Zhou", 3338, 55, "w"},
    {std::string(99, 'u'), 0x0a0a0a0a, 0, std::string(99, 'v')},
};

// The school's records as they stand in a record file, with the bytes that
// a text stream turns after the first record's first word too, where
// nothing reads them but they have to come back all the same.
std::string school_file()
{
    return overwritten(file_of(school), school[0].text1.size() + 1, "\r\n\x1a\n\r\r\n\n");
}

const std::vector<stored_record> earlier = {{"Qian", 7, 85, "grade1"}, {"Feng", 8, 93, "grade2"}};

transcript run_with(const scratch_dir& folder, std::vector<std::string> arguments, const std::string& input = "")
{
    launch_options options;
    options.arguments = std::move(arguments);
    return run_piped(folder.path(), input, 20s, std::move(options));
}

struct old_file {
    const char* name;
    std::string old;
    std::string records; // as the record file holds them
    std::vector<stored_record> searched;
    std::string added;
};

class imported : public testing::TestWithParam<old_file> {};

TEST_P(imported, gives_the_records_byte_for_byte_and_the_search_finds_each)
{
    const old_file& c = GetParam();
    scratch_dir folder;
    folder.write("old.txt", c.old);

    transcript result = run_with(folder, {"--import=old.txt"});
    EXPECT_TRUE(exited_cleanly(result.exit)) << describe(result.exit);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.added + " added to date.txt\n");
    EXPECT_EQ(hex(folder.read("date.txt")), hex(c.records));
    EXPECT_EQ(folder.read("old.txt"), c.old);

    std::string input;
    std::string expected = menu_screen();
    for (const stored_record& r : c.searched) {
        input += "4\n" + std::to_string(r.number) + "\ny\n";
        expected += search_prompt() + search_offer() + search_shown(r) + menu_screen();
    }
    transcript search = run_with(folder, {}, input + "0\n");
    EXPECT_TRUE(exited_cleanly(search.exit)) << describe(search.exit);
    EXPECT_EQ(search.out, expected);
}

// A file that holds no byte 0A is a whole number of records as it stands,
// and comes in unchanged: a 0D alone is not the start of a line end.
const std::vector<stored_record> without_line_feeds = {{"a", 1, 50, "b"}, {"c", 300, 100, "\r"}, {"e", 13, 0, "f"}};

INSTANTIATE_TEST_SUITE_P(
    old_files, imported,
    testing::Values(old_file{"every_byte_a_text_stream_turns", text_mode(school_file()), school_file(), school,
                             "6 records"},
                    old_file{"no_line_feed_imports_as_it_is", file_of(without_line_feeds),
                             file_of(without_line_feeds), without_line_feeds, "3 records"},
                    old_file{"one_record", text_mode(file_of({school[3]})), file_of({school[3]}), {school[3]},
                             "1 record"},
                    old_file{"empty", "", "", {}, "0 records"}),
    case_name);

// The export has a line for each record, in the file's order; the report
// a row for each student number, and each of the school's has one test.
TEST(import, every_record_is_in_the_export_and_the_report)
{
    scratch_dir folder;
    folder.write("old.txt", text_mode(school_file()));
    transcript result = run_with(folder, {"--import=old.txt"});
    ASSERT_TRUE(exited_cleanly(result.exit)) << describe(result.exit) << "\n" << result.err;

    // Of a line, all that comes before its LF, and before a CR there: the
    // export ends its lines in CR LF, and the driver hands on the Windows
    // program's as LF.
    auto lines_of = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.ends_with('\r'))
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    };

    transcript exported = run_with(folder, {"--export"});
    EXPECT_TRUE(exited_cleanly(exported.exit)) << describe(exported.exit);
    EXPECT_EQ(exported.err, "");
    std::string csv = exported.out;
    if (windows_program() && csv.starts_with("\xef\xbb\xbf"))
        csv.erase(0, 3);
    const std::vector<std::string> every_record = {
        "first_word,number,second_word,score",
        "Li,10,grade3,26",
        "Wang,13,\"\x1a\r\",10",
        "Zhao,26,y,100",
        "Sun,2573,z,70",
        "Zhou,3338,w,55",
        std::string(99, 'u') + ",168430090," + std::string(99, 'v') + ",0",
    };
    EXPECT_EQ(lines_of(csv), every_record);

    transcript report = run_with(folder, {"--report"});
    EXPECT_TRUE(exited_cleanly(report.exit)) << describe(report.exit);
    EXPECT_EQ(report.err, "");
    // Number, tests, best, latest and mean, by number, each row after the
    // mark of a latest score below 60, up to the table's end.
    std::vector<std::vector<std::string>> rows;
    bool in_table = false;
    for (const std::string& line : lines_of(report.out)) {
        if (in_table && line.empty())
            break;
        std::istringstream cells(line.starts_with('*') ? line.substr(1) : line);
        std::vector<std::string> figures;
        for (std::string cell; figures.size() < 5 && cells >> cell;)
            figures.push_back(cell);
        if (in_table && !figures.empty() && figures[0] != "number")
            rows.push_back(figures);
        in_table = in_table || line == "Students:";
    }
    const std::vector<std::vector<std::string>> each_student = {
        {"10", "1", "26", "26", "26.0"},     {"13", "1", "10", "10", "10.0"},
        {"26", "1", "100", "100", "100.0"},  {"2573", "1", "70", "70", "70.0"},
        {"3338", "1", "55", "55", "55.0"},   {"168430090", "1", "0", "0", "0.0"},
    };
    EXPECT_EQ(rows, each_student) << report.out;
}

TEST(import, appends_after_the_records_the_file_has_and_into_the_file_named)
{
    scratch_dir folder;
    folder.write("old.txt", text_mode(school_file()));
    folder.write("school.dat", file_of(earlier));

    transcript result = run_with(folder, {"-f", "school.dat", "--import", "old.txt"});
    EXPECT_TRUE(exited_cleanly(result.exit)) << describe(result.exit);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "6 records added to school.dat\n");
    EXPECT_EQ(hex(folder.read("school.dat")), hex(file_of(earlier) + school_file()));
    EXPECT_FALSE(fs::exists(folder / "date.txt"));
}

// The 0D of a pair ends one read block and its 0A starts the next.
TEST(import, takes_back_a_line_end_cut_by_the_read_blocks)
{
    const std::string plain = file_of({{"p", 1, 50, "q"}});            // 208 bytes in either file
    const std::string turned = file_of({{"t", 10, 70, "s"}});          // 209 bytes in the old file
    const std::size_t tail = import_block_size / turned.size() + 2;    // past the first block
    std::optional<std::string> records;
    for (std::size_t leading = 0; leading <= import_block_size / plain.size() + 1 && !records; ++leading) {
        std::string file;
        for (std::size_t i = 0; i < leading; ++i)
            file += plain;
        for (std::size_t i = 0; i < tail; ++i)
            file += turned;
        const std::string old = text_mode(file);
        if (old.substr(import_block_size - 1, 2) == "\r\n")
            records = file;
    }
    ASSERT_TRUE(records) << "no file puts a CR LF across the block boundary";

    scratch_dir folder;
    folder.write("old.txt", text_mode(*records));
    transcript result = run_with(folder, {"--import=old.txt"});
    EXPECT_TRUE(exited_cleanly(result.exit)) << describe(result.exit);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, std::to_string(records->size() / record_length) + " records added to date.txt\n");
    EXPECT_TRUE(folder.read("date.txt") == *records) << "the records differ";
}

enum class kind { file, directory, missing, fifo, device };

struct refusal {
    const char* name;
    kind old;
    std::string bytes; // of the old file
    std::string why;
};

class refused : public testing::TestWithParam<refusal> {};

TEST_P(refused, adds_nothing_and_says_which_record_and_why)
{
    const refusal& c = GetParam();
    if ((c.old == kind::fifo || c.old == kind::device) && !native_program())
        GTEST_SKIP() << "a FIFO and a device are the Linux program's";
    for (bool records_before : {true, false}) {
        SCOPED_TRACE(records_before ? "into a file of records" : "with no record file");
        scratch_dir folder;
        if (c.old == kind::file)
            folder.write("old.txt", c.bytes);
        if (c.old == kind::directory)
            fs::create_directory(folder / "old.txt");
        // A FIFO without a writer would hold the open, and a device that
        // never ends the reading.
        if (c.old == kind::fifo) {
            ASSERT_EQ(mkfifo((folder / "old.txt").c_str(), 0600), 0);
        }
        if (c.old == kind::device)
            fs::create_symlink("/dev/zero", folder / "old.txt");
        if (records_before)
            folder.write("date.txt", file_of(earlier));

        transcript result = run_with(folder, {"--import=old.txt"});
        EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "sumdrill: can't import old.txt: " + c.why + "\n");
        if (records_before) {
            EXPECT_EQ(folder.read("date.txt"), file_of(earlier));
        } else {
            EXPECT_FALSE(fs::exists(folder / "date.txt"));
        }
        if (c.old == kind::file) {
            EXPECT_EQ(folder.read("old.txt"), c.bytes);
        }
    }
}

// The last record of the school's old file ends in its second word, 100
// bytes that a text stream left as they were.
INSTANTIATE_TEST_SUITE_P(
    old_files, refused,
    testing::Values(
        refusal{"cut_in_a_record", kind::file, text_mode(school_file()).substr(0, text_mode(school_file()).size() - 100),
                "record 6 is cut short (108 of 208 bytes)"},
        refusal{"score_of_300", kind::file, text_mode(overwritten(school_file(), 2 * record_length + score_at, le32(300))),
                "record 3 has a score of 300, not 0 to 100"},
        refusal{"negative_score", kind::file, text_mode(overwritten(school_file(), score_at, le32(-1))),
                "record 1 has a score of -1, not 0 to 100"},
        refusal{"score_of_101", kind::file, text_mode(overwritten(school_file(), 5 * record_length + score_at, le32(101))),
                "record 6 has a score of 101, not 0 to 100"},
        refusal{"first_word_without_its_zero_byte", kind::file,
                text_mode(overwritten(school_file(), 3 * record_length + text1_at, std::string(word_field, 'x'))),
                "record 4 has no zero byte in its first word"},
        refusal{"a_record_and_one_stray_byte", kind::file, text_mode(school_file()) + "x",
                "record 7 is cut short (1 of 208 bytes)"},
        refusal{"word_without_its_zero_byte", kind::file,
                text_mode(overwritten(school_file(), record_length + text2_at, std::string(word_field, 'x'))),
                "record 2 has no zero byte in its second word"},
        refusal{"a_directory", kind::directory, "", "it is a directory"},
        refusal{"missing", kind::missing, "", "No such file or directory"},
        refusal{"a_fifo", kind::fifo, "", "it is not a regular file"},
        refusal{"a_device", kind::device, "", "it is not a regular file"}),
    case_name);

TEST(import, of_a_file_that_may_not_be_read_is_refused)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    folder.write("old.txt", text_mode(school_file()));
    folder.write("date.txt", file_of(earlier));
    // The program runs as nobody when the tests run as root, whom no file
    // permission stops, so the folder has to let nobody in.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(folder / "old.txt", fs::perms::owner_write, fs::perm_options::replace);
    fs::permissions(folder / "date.txt", fs::perms::all);
    launch_options as_nobody;
    as_nobody.unprivileged = true;
    as_nobody.arguments = {"--import=old.txt"};
    transcript result = run_piped(folder.path(), "", 20s, as_nobody);
    if (result.exit.exited && result.exit.code == 125)
        GTEST_SKIP() << "the program could not be run as the user nobody (setuid failed), and root may read any file";
    if (result.exit.exited && result.exit.code == 126)
        GTEST_SKIP() << "the user nobody may not enter the test's folder " << folder.path();
    EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "sumdrill: can't import old.txt: Permission denied\n");
    EXPECT_EQ(folder.read("date.txt"), file_of(earlier));
}

// A read that fails: /proc/self/mem is a regular file whose first page,
// never mapped, can't be read.
TEST(import, whose_read_fails_is_refused)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    folder.write("date.txt", file_of(earlier));
    transcript result = run_with(folder, {"--import=/proc/self/mem"});
    EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "sumdrill: can't import /proc/self/mem: reading failed: Input/output error\n");
    EXPECT_EQ(folder.read("date.txt"), file_of(earlier));
}

TEST(import, of_the_record_file_itself_is_refused)
{
    struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {"by its name", {"--import=date.txt"}, "can't import date.txt: it is the record file date.txt itself"},
        {"by another name", {"-f", "school.dat", "--import=./school.dat"},
         "can't import ./school.dat: it is the record file school.dat itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir folder;
        const std::string record_file = c.arguments.size() == 1 ? "date.txt" : "school.dat";
        folder.write(record_file, file_of(earlier));
        transcript result = run_with(folder, c.arguments);
        EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "sumdrill: " + c.message + "\n");
        EXPECT_EQ(folder.read(record_file), file_of(earlier));
    }
}

TEST(import, into_what_is_not_a_record_file_is_refused)
{
    scratch_dir folder;
    folder.write("old.txt", text_mode(school_file()));
    fs::create_directory(folder / "records");
    transcript result = run_with(folder, {"--import=old.txt", "--file=records"});
    EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "sumdrill: can't add records to records: it is a directory\n");
}

// A full disk, as a limit on the size of files: the records that did fit
// are taken back off.
TEST(import, that_can_not_be_written_whole_adds_nothing)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    for (rlim_t room : {rlim_t{0}, rlim_t{300}}) {
        SCOPED_TRACE(room);
        scratch_dir folder;
        folder.write("old.txt", text_mode(school_file()));
        folder.write("date.txt", file_of(earlier));
        launch_options options = file_size_limit(file_of(earlier).size() + room);
        options.arguments = {"--import=old.txt"};
        transcript result = run_piped(folder.path(), "", 20s, options);
        EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "sumdrill: can't add records to date.txt: writing failed; it holds just the records it had\n");
        EXPECT_EQ(folder.read("date.txt"), file_of(earlier));
    }
}

} // namespace
