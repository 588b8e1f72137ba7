#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"

// The note an import keeps beside the record file while it adds records
// (date.txt.importing): what the program does with the state an import cut
// short leaves, and two imports at once.

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::vector<stored_record> earlier = {{"Qian", 7, 85, "grade1"}, {"Feng", 8, 93, "grade2"}};

std::vector<stored_record> old_records(int count, const std::string& word)
{
    std::vector<stored_record> records;
    for (int i = 0; i < count; ++i)
        records.push_back({word + std::to_string(i), 1000 + i, i * 9 % 101, "4b"});
    return records;
}

// The note by its layout: a heading, where the import's first record
// stands, the old file's records and their digest (FNV-1a, 64 bits, of
// their bytes, the line ends turned back, eight at a time as little-endian
// words: records are 26 words each), and the old file as named.
std::string note_of(std::uint64_t start, const std::string& records, const std::string& old_path)
{
    std::uint64_t digest = 0xcbf29ce484222325;
    for (std::size_t at = 0; at + 8 <= records.size(); at += 8) {
        std::uint64_t word = 0;
        for (int i = 7; i >= 0; --i)
            word = word << 8 | static_cast<unsigned char>(records[at + static_cast<std::size_t>(i)]);
        digest = (digest ^ word) * 0x100000001b3;
    }
    return "sumdrill import\n" + std::to_string(start) + " " + std::to_string(records.size() / record_length) + " "
           + std::to_string(digest) + "\n" + old_path + "\n";
}

transcript import_of(const scratch_dir& folder, std::vector<std::string> arguments)
{
    launch_options options;
    options.arguments = std::move(arguments);
    return run_piped(folder.path(), "", 20s, std::move(options));
}

// What an import killed in its write leaves: the old file's first records
// after the earlier ones, a piece of the next, and the note.
struct cut_short {
    std::vector<stored_record> old = old_records(10, "old");
    std::size_t added = 4;
    std::size_t piece = 100; // bytes of the next record

    void leave_in(scratch_dir& folder) const
    {
        const std::string old_bytes = file_of(old);
        folder.write("old.txt", text_mode(old_bytes));
        folder.write("date.txt", file_of(earlier) + old_bytes.substr(0, added * record_length + piece));
        folder.write("date.txt.importing", note_of(earlier.size() * record_length, old_bytes, "old.txt"));
    }
};

// A pupil's test after the kill padded the piece with zeros, and the run
// again, which finds the import's records by their bytes, added every old
// record once beside a record that nobody wrote. The test cuts the piece
// back, and its record stands after the import's whole ones.
TEST(import_cut_short, a_test_between_pads_no_piece_and_the_run_again_adds_each_record_once)
{
    scratch_dir folder;
    const cut_short left;
    left.leave_in(folder);
    {
        program run(folder.path());
        pupil p(run);
        p.take_test("1111111111", "SMART", "Li 300 Wei\n");
        ASSERT_TRUE(exited_cleanly(p.quit()));
        EXPECT_EQ(run.output(), p.expected());
    }
    const stored_record pupils = {"Li", 300, 100, "Wei"};
    std::vector<stored_record> wanted = earlier;
    wanted.insert(wanted.end(), left.old.begin(), left.old.begin() + 4);
    wanted.push_back(pupils);
    EXPECT_EQ(parse_records(folder.read("date.txt")), wanted) << folder.read("date.txt").size() << " bytes";

    transcript again = import_of(folder, {"--import=old.txt"});
    EXPECT_TRUE(exited_cleanly(again.exit)) << describe(again.exit) << again.err;
    EXPECT_EQ(again.out, "6 records added to date.txt\n4 records of old.txt were there already, from the same import "
                         "cut short\n");
    wanted.insert(wanted.end(), left.old.begin() + 4, left.old.end());
    EXPECT_EQ(parse_records(folder.read("date.txt")), wanted);
    EXPECT_FALSE(fs::exists(folder / "date.txt.importing"));
}

// The note of another old file's import cut short holds back this one,
// which would leave that one undone; the run again of that one is the way.
TEST(import_cut_short, of_another_old_file_holds_back_this_one)
{
    scratch_dir folder;
    const cut_short left;
    left.leave_in(folder);
    folder.write("new.txt", text_mode(file_of(old_records(3, "new"))));
    const std::string before = folder.read("date.txt");
    transcript refused = import_of(folder, {"--import=new.txt"});
    EXPECT_TRUE(refused.exit.exited && refused.exit.code == 1) << describe(refused.exit);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "sumdrill: can't import new.txt: the import of old.txt into date.txt was cut short; run it "
                           "again first\n");
    EXPECT_EQ(folder.read("date.txt"), before);
    EXPECT_TRUE(fs::exists(folder / "date.txt.importing"));
}

// One record there already, and one added, are one record each.
TEST(import_cut_short, run_again_counts_one_record_as_one)
{
    scratch_dir folder;
    cut_short left;
    left.old = old_records(2, "old");
    left.added = 1;
    left.leave_in(folder);
    transcript again = import_of(folder, {"--import=old.txt"});
    EXPECT_TRUE(exited_cleanly(again.exit)) << describe(again.exit) << again.err;
    EXPECT_EQ(again.out, "1 record added to date.txt\n1 record of old.txt was there already, from the same import "
                         "cut short\n");
    std::vector<stored_record> wanted = earlier;
    wanted.insert(wanted.end(), left.old.begin(), left.old.end());
    EXPECT_EQ(parse_records(folder.read("date.txt")), wanted);
}

// The old file changed since the import was cut short (the old program went
// on adding to it): every run gave the same refusal, and nothing said the
// way out. The refusal says how many of its records are there and the
// command that adds the rest, and that command adds them, each once.
TEST(import_cut_short, of_an_old_file_changed_since_says_the_way_out_and_the_way_out_works)
{
    scratch_dir folder;
    cut_short left;
    left.piece = 0;
    left.leave_in(folder);
    std::vector<stored_record> grown = left.old;
    for (const stored_record& later : old_records(3, "later"))
        grown.push_back(later);
    folder.write("old.txt", text_mode(file_of(grown)));
    const std::string before = folder.read("date.txt");
    const std::string note = folder.read("date.txt.importing");

    for (int run = 0; run < 2; ++run) {
        transcript refused = import_of(folder, {"--import=old.txt"});
        EXPECT_TRUE(refused.exit.exited && refused.exit.code == 1) << describe(refused.exit);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err,
                  "sumdrill: can't import old.txt: it has changed since its import into date.txt was cut short (it "
                  "held 10 records then, 13 now); 4 records of it are in date.txt already; to add the rest of it as "
                  "it is now, each once, run: sumdrill --file=date.txt --import=old.txt --resume\n");
        EXPECT_EQ(folder.read("date.txt"), before);
        EXPECT_EQ(folder.read("date.txt.importing"), note);
    }

    transcript resumed = import_of(folder, {"--file=date.txt", "--import=old.txt", "--resume"});
    EXPECT_TRUE(exited_cleanly(resumed.exit)) << describe(resumed.exit) << resumed.err;
    EXPECT_EQ(resumed.out, "9 records added to date.txt\n4 records of old.txt were there already, from the same "
                           "import cut short\n");
    std::vector<stored_record> wanted = earlier;
    wanted.insert(wanted.end(), grown.begin(), grown.end());
    EXPECT_EQ(parse_records(folder.read("date.txt")), wanted);
    EXPECT_FALSE(fs::exists(folder / "date.txt.importing"));
}

// The way out names the files so that a shell takes each as one word.
TEST(import_cut_short, way_out_quotes_a_name_a_shell_would_split)
{
    scratch_dir folder;
    cut_short left;
    left.piece = 0;
    const std::string old_bytes = file_of(left.old);
    folder.write("old it's.txt", text_mode(file_of(old_records(12, "old"))));
    folder.write("date.txt", file_of(earlier) + old_bytes.substr(0, left.added * record_length));
    folder.write("date.txt.importing", note_of(earlier.size() * record_length, old_bytes, "old it's.txt"));
    transcript refused = import_of(folder, {"--import=old it's.txt"});
    EXPECT_NE(refused.err.find(" run: sumdrill --file=date.txt --import='old it'\\''s.txt' --resume\n"),
              std::string::npos)
        << refused.err;
}

// Two imports of two old files at once, each waiting for the other's lock:
// the second found the note of the first, which ended well but had not yet
// removed it, and was refused (about 1 run in 150). The note goes before
// the lock.
TEST(imports_at_once, both_add_their_records)
{
    const std::vector<stored_record> a = old_records(3, "a");
    const std::vector<stored_record> b = old_records(2, "b");
    // Each round starts two programs, which under wine takes a while.
    const int rounds = native_program() ? 150 : 15;
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        scratch_dir folder;
        folder.write("a.old", text_mode(file_of(a)));
        folder.write("b.old", text_mode(file_of(b)));
        transcript into_a;
        std::thread other([&] { into_a = import_of(folder, {"--import=a.old"}); });
        transcript into_b = import_of(folder, {"--import=b.old"});
        other.join();
        refused += !exited_cleanly(into_a.exit) || !exited_cleanly(into_b.exit);
        EXPECT_EQ(into_a.out + into_b.out, "3 records added to date.txt\n2 records added to date.txt\n")
            << into_a.err << into_b.err;
        std::vector<stored_record> both = a;
        both.insert(both.end(), b.begin(), b.end());
        std::vector<stored_record> other_order = b;
        other_order.insert(other_order.end(), a.begin(), a.end());
        const auto got = parse_records(folder.read("date.txt"));
        EXPECT_TRUE(got == both || got == other_order);
        EXPECT_FALSE(fs::exists(folder / "date.txt.importing"));
        if (HasFailure())
            break;
    }
    EXPECT_EQ(refused, 0);
}

} // namespace
