#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fault_fixture.h"
#include "support/cases.h"
#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"
#include "support/texts.h"

// Faults of the folder and of the record file: a record file that can't
// be opened as an operation needs it (a folder, a FIFO, no right to write,
// a link planted in a folder that others may write), and a folder that
// may not be written around a file that may. Whatever the program can't
// do, it says so in its own words, and no record that the file held is
// lost.

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;

namespace fs = std::filesystem;

// Everything in a folder: each path with its type and, for a file, its bytes.
std::map<std::string, std::string> snapshot(const scratch_dir& folder)
{
    std::map<std::string, std::string> seen;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
        std::string name = fs::relative(entry.path(), folder.path()).string();
        seen[name] = entry.is_directory()      ? "(folder)"
                     : entry.is_regular_file() ? folder.read(name)
                                               : "(neither file nor folder)";
    }
    return seen;
}

constexpr fs::perms read_and_write = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                     | fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;

// A record file that can't be opened as each operation needs it.
struct blocked_file {
    const char* name;
    void (*set_up)(const scratch_dir&);
};

struct operation {
    const char* name;
    const char* input;
    std::string expected;
};

const operation operations[] = {
    {"test", "2\n", menu_screen() + console("can not open！\n")},
    {"clearing", "3\n0\n", menu_screen() + console("can not open！\n")},
    {"search", "4\n0\n", menu_screen() + "can not open\n" + menu_screen()},
};

// Runs each operation in a folder of its own, set up by `set_up`: each says
// that it can't open the record file, and the folder stays as it was.
void expect_every_operation_refused(void (*set_up)(const scratch_dir&))
{
    for (const operation& op : operations) {
        SCOPED_TRACE(op.name);
        scratch_dir folder;
        set_up(folder);
        const std::map<std::string, std::string> before = snapshot(folder);

        launch_options as_nobody;
        as_nobody.unprivileged = true;
        transcript run = run_piped(folder.path(), op.input, 5s, as_nobody);
        EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
        EXPECT_EQ(run.out, op.expected);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(snapshot(folder), before);
    }
}

class cannot_open : public testing::TestWithParam<blocked_file> {};

TEST_P(cannot_open, every_operation_says_so_and_changes_nothing)
{
    expect_every_operation_refused(GetParam().set_up);
}

// The modes deny the owner too, so that the cases hold for a user who is
// not root, as for nobody.
INSTANTIATE_TEST_SUITE_P(
    situations, cannot_open,
    testing::Values(
        blocked_file{"record_file_is_a_folder",
                     [](const scratch_dir& folder) {
                         fs::create_directory(folder / "date.txt");
                         folder.write("date.txt/kept", file_of(earlier));
                         set_mode(folder.path(), fs::perms::all);
                     }},
        blocked_file{"folder_may_not_be_written",
                     [](const scratch_dir& folder) {
                         set_mode(folder.path(), fs::perms::owner_read | fs::perms::owner_exec
                                                     | fs::perms::group_read | fs::perms::group_exec
                                                     | fs::perms::others_read | fs::perms::others_exec);
                     }},
        blocked_file{"file_may_be_read_but_not_written",
                     [](const scratch_dir& folder) {
                         folder.write("date.txt", file_of(earlier));
                         set_mode(folder / "date.txt",
                                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                         set_mode(folder.path(), fs::perms::all);
                     }}), case_name);

// A record file that was a FIFO kept the test and the clearing waiting in
// its open for ever, where no typed key could reach them.
TEST(record_file_is_a_fifo, every_operation_says_so_and_changes_nothing)
{
    expect_every_operation_refused([](const scratch_dir& folder) {
        ASSERT_EQ(mkfifo((folder / "date.txt").c_str(), 0), 0);
        set_mode(folder / "date.txt", read_and_write);
        set_mode(folder.path(), fs::perms::all);
    });
}

// The program needs no more of the folder than its record file.
TEST(folder_may_not_be_written, record_file_in_it_is_still_appended_to)
{
    scratch_dir folder;
    folder.write("date.txt", file_of(earlier));
    set_mode(folder / "date.txt", read_and_write);
    set_mode(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    launch_options as_nobody;
    as_nobody.unprivileged = true;
    program run(folder.path(), as_nobody);
    pupil p(run);
    p.take_test(zhao);
    exit_result ended = p.quit();
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);

    EXPECT_EQ(folder.read("date.txt").substr(0, file_of(earlier).size()), file_of(earlier));
    EXPECT_EQ(parse_records(folder.read("date.txt")), earlier_and(record_of(zhao)));
}

enum class link_at { end, folder_on_the_way };

struct link_case {
    const char* name;
    fs::perms folder_mode; // of the folder that holds the link
    bool named_with_option; // run from the folder above it, with -f
    bool refused;
    link_at where = link_at::end;
    bool folder_of_another_user = false; // the link's folder belongs to nobody
};

// A folder `links` holding date.txt as a link to victim.txt beside it, as
// someone who may write the folder could plant it; or, on the way, `4b` in
// it as a link to the folder `class` that holds the victim as date.txt.
struct planted_link {
    explicit planted_link(const link_case& c, bool dangling = false)
    {
        fs::create_directory(top / "links");
        if (c.where == link_at::end) {
            if (!dangling)
                top.write("victim.txt", file_of(earlier));
            fs::create_symlink("../victim.txt", top / "links" / "date.txt");
        } else {
            fs::create_directory(top / "class");
            if (!dangling)
                top.write("class/date.txt", file_of(earlier));
            fs::create_symlink("../class", top / "links" / "4b");
        }
        set_mode(top / "links", c.folder_mode);
        if (c.folder_of_another_user && chown((top / "links").c_str(), 65534, 65534) != 0)
            throw std::runtime_error("can't give the folder to nobody");
        if (c.named_with_option) {
            // The folder the program runs in is shared, but the file's is not.
            set_mode(top.path(), fs::perms::all);
        }
    }

    fs::path where_run(const link_case& c) const { return c.named_with_option ? top.path() : top / "links"; }

    launch_options options(const link_case& c) const
    {
        launch_options chosen;
        if (c.where == link_at::folder_on_the_way)
            chosen.arguments = {"-f", (top / "links" / "4b" / "date.txt").string()};
        else if (c.named_with_option)
            chosen.arguments = {"-f", "links/date.txt"};
        return chosen;
    }

    std::string victim(const link_case& c) const
    {
        return top.read(c.where == link_at::end ? "victim.txt" : "class/date.txt");
    }

    scratch_dir top;
};

class record_file_is_a_link : public testing::TestWithParam<link_case> {};

// Anyone who may write a shared folder can plant date.txt there as a link
// to another user's file, which that user's clearing then emptied and test
// appended to. There a link is refused as a FIFO is.
TEST_P(record_file_is_a_link, is_refused_only_where_others_may_write)
{
    const link_case& c = GetParam();
    if (c.folder_of_another_user && geteuid() != 0)
        GTEST_SKIP() << "a folder of another user's needs the tests to run as root";
    if (!c.refused) {
        // A link the owner made is followed, as ever: the search reads the
        // file it points at, and the clearing empties that file.
        planted_link planted(c);
        transcript found = run_piped(planted.where_run(c), "4\n101\ny\n0\n", 5s, planted.options(c));
        EXPECT_TRUE(exited_cleanly(found.exit)) << describe(found.exit);
        EXPECT_NE(found.out.find("wang\t101\tgrade3\t93"), std::string::npos) << found.out;
        transcript cleared = run_piped(planted.where_run(c), "3\n0\n", 5s, planted.options(c));
        EXPECT_TRUE(exited_cleanly(cleared.exit)) << describe(cleared.exit);
        EXPECT_EQ(planted.victim(c), "");
        return;
    }
    for (bool dangling : {false, true}) {
        for (const operation& op : operations) {
            SCOPED_TRACE(std::string(op.name) + (dangling ? ", link to a missing file" : ""));
            planted_link planted(c, dangling);
            const std::map<std::string, std::string> before = snapshot(planted.top);
            transcript run = run_piped(planted.where_run(c), op.input, 5s, planted.options(c));
            EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, op.expected);
            EXPECT_EQ(snapshot(planted.top), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    folders, record_file_is_a_link,
    testing::Values(link_case{"world_writable", fs::perms::all, false, true},
                    link_case{"sticky", private_folder | fs::perms::sticky_bit, false, true},
                    link_case{"world_writable_and_sticky", fs::perms::all | fs::perms::sticky_bit, false, true},
                    link_case{"world_writable_named_with_an_option", fs::perms::all, true, true},
                    link_case{"group_writable", private_folder | fs::perms::group_write, false, true},
                    link_case{"another_users", private_folder, false, true, link_at::end, true},
                    link_case{"a_folder_on_the_way_in_a_group_writable_folder",
                              private_folder | fs::perms::group_write, true, true, link_at::folder_on_the_way},
                    link_case{"a_folder_on_the_way_in_a_world_writable_folder", fs::perms::all, true, true,
                              link_at::folder_on_the_way},
                    link_case{"a_folder_on_the_way_in_the_owners_own", private_folder, true, false,
                              link_at::folder_on_the_way},
                    link_case{"the_owners_own", private_folder, false, false},
                    link_case{"the_owners_own_named_from_a_world_writable_folder", private_folder, true, false}),
    case_name);

} // namespace
