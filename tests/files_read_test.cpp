#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/driver.h"
#include "support/records.h"
#include "support/report_runs.h"

// The record files that the export and the reports read, of those the
// command line names: one file under two names is read once, and records
// kept aside beside a file are said, with the command that imports them.

namespace {

namespace fs = std::filesystem;

using files_read = report_runs;

const std::vector<stored_record> class_a = {{"Li", 1, 90, "4a"}, {"Wang", 2, 60, "4a"}, {"Li", 1, 70, "4a"}};
const std::vector<stored_record> class_c = {{"Zhao", 3, 80, "4c"}};

const char* const outputs[] = {"--export", "--report", "--report=html"};

// Counted twice, every test of the file stood twice in "All files". Each
// row: the names given, and the one file that the run is the same as.
TEST_F(files_read, a_file_named_twice_is_read_once_with_a_warning)
{
    folder.write("a.dat", file_of(class_a));
    folder.write("c.dat", file_of(class_c));
    fs::create_directory(folder / "sub");
    fs::create_hard_link(folder / "a.dat", folder / "linked.dat");
    const struct {
        const char* name;
        std::vector<std::string> named;
        std::vector<std::string> as_if;
        std::string warning;
    } cases[] = {
        {"dot slash", {"a.dat", "./a.dat"}, {"a.dat"}, "sumdrill: ./a.dat is a.dat again, and is read once\n"},
        {"through a folder", {"a.dat", "sub/../a.dat"}, {"a.dat"},
         "sumdrill: sub/../a.dat is a.dat again, and is read once\n"},
        {"a hard link", {"a.dat", "linked.dat"}, {"a.dat"},
         "sumdrill: linked.dat is a.dat again, and is read once\n"},
        {"between others", {"a.dat", "c.dat", "./a.dat"}, {"a.dat", "c.dat"},
         "sumdrill: ./a.dat is a.dat again, and is read once\n"},
        {"three times", {"a.dat", "./a.dat", "linked.dat"}, {"a.dat"},
         "sumdrill: ./a.dat is a.dat again, and is read once\nsumdrill: linked.dat is a.dat again, and is read once\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* output : outputs) {
            SCOPED_TRACE(output);
            std::vector<std::string> twice = {output};
            for (const std::string& name : c.named)
                twice.insert(twice.end(), {"-f", name});
            std::vector<std::string> once = {output};
            for (const std::string& name : c.as_if)
                once.insert(once.end(), {"-f", name});
            const transcript got = run(twice);
            EXPECT_TRUE(exited_cleanly(got.exit)) << describe(got.exit);
            EXPECT_EQ(got.err, c.warning);
            EXPECT_EQ(got.out, output_of(once));
        }
    }
}

// A record that a test could not put in its place waits in the kept file
// beside the record file; only the pupil's screen said so, and the
// teacher's outputs left the pupil out without a word.
TEST_F(files_read, records_kept_aside_are_said_with_the_command_that_imports_them)
{
    folder.write("a.dat", file_of(class_a));
    folder.write("c.dat", file_of(class_c));
    // Numbers and a score whose bytes hold 0A, kept as the old program's
    // text stream wrote them: 0D 0A.
    const std::vector<stored_record> kept = {{"Sun", 2573, 10, "4a"}, {"Zhou", 10, 100, "4a"}};
    folder.write("a.dat.kept", text_mode(file_of(kept)));
    folder.write("c.dat.kept", text_mode(file_of({kept.front()})));
    const std::string warning_a = "sumdrill: a.dat.kept holds 2 records kept aside for a.dat, left out here; sumdrill "
                                  "--file=a.dat --import=a.dat.kept adds them\n";
    const std::string warning_c = "sumdrill: c.dat.kept holds 1 record kept aside for c.dat, left out here; sumdrill "
                                  "--file=c.dat --import=c.dat.kept adds it\n";
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        const transcript got = run({output, "-f", "a.dat", "-f", "c.dat"});
        EXPECT_TRUE(exited_cleanly(got.exit)) << describe(got.exit);
        EXPECT_EQ(got.err, warning_a + warning_c);
    }

    // The command the warning gives takes each record in whole, 0A and all.
    const transcript imported = run({"--file=a.dat", "--import=a.dat.kept"});
    EXPECT_TRUE(exited_cleanly(imported.exit)) << describe(imported.exit) << imported.err;
    EXPECT_EQ(hex(folder.read("a.dat")), hex(file_of(class_a) + file_of(kept)));
}

// An empty or missing kept file, or one that holds no whole record, says
// nothing.
TEST_F(files_read, no_kept_record_no_warning)
{
    folder.write("date.txt", file_of(class_a));
    for (const std::string kept : {"", "12345"}) {
        SCOPED_TRACE(kept.size());
        folder.write("date.txt.kept", kept);
        const transcript got = run({"--export"});
        EXPECT_TRUE(exited_cleanly(got.exit)) << describe(got.exit);
        EXPECT_EQ(got.err, "");
    }
}

} // namespace
