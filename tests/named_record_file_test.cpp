/*
 * Runs reads, appends, imports and the keeping aside of records on several record files in one
 * scratch folder, and checks that contents, import notes and kept records end up with the right
 * one. numbers_in boils a whole read down to student numbers, and bytes_of gives file text to the
 * writers as bytes. Each test makes its own folder, but within a test the order of steps matters:
 * later checks look for traces that a call on another file would have left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/import.h"
#include "records/import_note.h"
#include "records/kept_records.h"
#include "records/record_file.h"
#include "reports/results.h"
#include "support/records.h"
#include "support/scratch.h"

// Every reader and writer of a record file works on the file its caller
// names, and on the files beside that one: reading or writing one leaves
// nothing behind that the next, of another file, would use.

namespace {

// No student number is in two of the three sets, so a list such as 3, 4, 5 shows by itself which
// files' records were read.
const std::vector<stored_record> class_a = {{"Li", 7, 85, "Wei"}, {"Wang", 9, 60, "Fang"}};
const std::vector<stored_record> class_b = {{"Zhao", 3, 40, "Lei"}};
const std::vector<stored_record> old_records = {{"Sun", 4, 90, "Hua"}, {"Qian", 5, 70, "Ming"}};

std::vector<std::int32_t> numbers_in(const std::string& path)
{
    // The checks here are EXPECT because GoogleTest's ASSERT macros need a function that returns
    // void; after a failed read the numbers gathered so far are still returned.
    class_results results;
    const reading outcome = read_class_results(path, results);
    EXPECT_FALSE(outcome.failed) << path << ": " << outcome.failed.why();
    EXPECT_EQ(outcome.file, path);
    std::vector<std::int32_t> numbers;
    for (const student_results* student : results.students)
        numbers.push_back(student->number);
    return numbers;
}

std::span<const unsigned char> bytes_of(const std::string& text)
{
    // The span only points into text, so the string must outlive it. A temporary from file_of
    // lasts to the end of the full expression, long enough for the call that takes the span, but a
    // span kept in a variable would dangle.
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(named_record_file, reads_and_appends_one_after_another_each_use_the_file_named)
{
    scratch_dir folder;
    folder.write("a.dat", file_of(class_a));
    folder.write("b.dat", file_of(class_b));
    folder.write("date.txt", "");
    const std::string a = (folder / "a.dat").string();
    const std::string b = (folder / "b.dat").string();

    EXPECT_EQ(numbers_in(a), (std::vector<std::int32_t>{7, 9}));
    EXPECT_EQ(numbers_in(b), (std::vector<std::int32_t>{3}));
    record_appender appender(b);
    ASSERT_TRUE(appender.open());
    ASSERT_EQ(appender.append_and_close(bytes_of(file_of(old_records))), append_result::written);
    EXPECT_EQ(numbers_in(a), (std::vector<std::int32_t>{7, 9}));
    EXPECT_EQ(numbers_in(b), (std::vector<std::int32_t>{3, 4, 5}));
    record_reader reader(a);
    ASSERT_TRUE(reader.open_to_read());
    // By now b holds three records and a still two, so bytes from the wrong file would show in the
    // size.
    EXPECT_EQ(reader.next_records().size(), class_a.size() * record_length);
    EXPECT_EQ(folder.read("date.txt"), "");
}

// A note left by an import into one file holds back the imports into that
// file alone.
TEST(named_record_file, an_import_cut_short_holds_back_only_its_own_file)
{
    scratch_dir folder;
    folder.write("old.txt", text_mode(file_of(old_records)));
    const std::string a = (folder / "a.dat").string();
    const std::string b = (folder / "b.dat").string();
    ASSERT_TRUE(write_import_note(a, import_note{0, 5, 1234, "other.txt"}));

    const import_result into_b = import_old_records(b, (folder / "old.txt").string());
    EXPECT_FALSE(into_b.failed) << into_b.failed.why();
    EXPECT_EQ(into_b.added, old_records.size());
    EXPECT_EQ(parse_records(folder.read("b.dat")), old_records);
    EXPECT_FALSE(std::filesystem::exists(import_note_path(b)));

    // The import into b has just taken the same old.txt, so the refusal here is due to the note
    // beside a and not to the old file.
    const import_result into_a = import_old_records(a, (folder / "old.txt").string());
    EXPECT_EQ(into_a.failed.why(), "can't import " + (folder / "old.txt").string() + ": the import of other.txt into " + a
                                + " was cut short; run it again first");
    EXPECT_TRUE(std::filesystem::exists(import_note_path(a)));
    EXPECT_EQ(folder.read("a.dat"), "");
}

// Records kept aside go beside the file they were meant for, and its
// import takes them in.
TEST(named_record_file, records_kept_aside_go_beside_their_file)
{
    scratch_dir folder;
    std::filesystem::create_directory(folder / "4b");
    const std::string class_file = (folder / "4b" / "results.dat").string();
    folder.write("4b/results.dat", file_of(class_a));
    ASSERT_TRUE(keep_aside(class_file, bytes_of(file_of(old_records))));
    EXPECT_EQ(kept_records_path(class_file), class_file + ".kept");
    EXPECT_EQ(folder.read("4b/results.dat.kept"), text_mode(file_of(old_records)));
    EXPECT_FALSE(std::filesystem::exists(folder / "date.txt.kept"));

    const import_result imported = import_old_records(class_file, kept_records_path(class_file));
    EXPECT_FALSE(imported.failed) << imported.failed.why();
    // The imported records are expected after those already there, in their own order.
    std::vector<stored_record> wanted = class_a;
    wanted.insert(wanted.end(), old_records.begin(), old_records.end());
    EXPECT_EQ(parse_records(folder.read("4b/results.dat")), wanted);
}

} // namespace
