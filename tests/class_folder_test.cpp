#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"
#include "support/texts.h"

// A class folder that a teacher keeps for pupils who log in as users of
// their own, all in the class's group, as the README sets it up.

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A group and two users in it, made for the test with the system's tools
// and removed after it.
class class_accounts {
public:
    class_accounts()
    {
        const std::string tag = std::to_string(getpid());
        group_ = "sdclass" + tag;
        names_ = {"sdteach" + tag, "sdpupil" + tag};
        if (std::system(("groupadd " + group_ + " >/dev/null 2>&1").c_str()) != 0)
            return;
        made_group_ = true;
        for (const std::string& name : names_) {
            if (std::system(("useradd -M -N -s /bin/false -g " + group_ + " " + name + " >/dev/null 2>&1").c_str())
                != 0)
                return;
            made_.push_back(name);
        }
    }
    ~class_accounts()
    {
        for (const std::string& name : made_)
            (void)std::system(("userdel " + name + " >/dev/null 2>&1").c_str());
        if (made_group_)
            (void)std::system(("groupdel " + group_ + " >/dev/null 2>&1").c_str());
    }
    class_accounts(const class_accounts&) = delete;
    class_accounts& operator=(const class_accounts&) = delete;

    bool made() const { return made_.size() == names_.size(); }
    uid_t uid(int who) const { return getpwnam(names_[static_cast<std::size_t>(who)].c_str())->pw_uid; }
    gid_t gid() const { return getgrnam(group_.c_str())->gr_gid; }

    // The program as user `who`, with the class's group and no other.
    launch_options as(int who, std::vector<std::string> arguments = {}) const
    {
        launch_options chosen;
        chosen.arguments = std::move(arguments);
        chosen.before_exec = [user = uid(who), group = gid()] {
            if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(user) != 0)
                _exit(125);
            umask(022);
        };
        return chosen;
    }

private:
    std::string group_;
    std::vector<std::string> names_;
    bool made_group_ = false;
    std::vector<std::string> made_;
};

constexpr int the_teacher = 0;
constexpr int the_pupil = 1;

// The class folder: the teacher's, the class's group, set-group-ID and
// writable by the group (2775), in a scratch folder anyone may enter.
struct class_folder {
    explicit class_folder(const class_accounts& accounts)
    {
        fs::permissions(top.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                        | fs::perms::others_read | fs::perms::others_exec);
        fs::create_directory(folder);
        if (chown(folder.c_str(), accounts.uid(the_teacher), accounts.gid()) != 0
            || chmod(folder.c_str(), 02775) != 0)
            throw std::runtime_error("can't make the class folder");
    }

    scratch_dir top;
    fs::path folder = top / "4b";
};

#define SKIP_UNLESS_ACCOUNTS(accounts)                                                                      \
    do {                                                                                                    \
        SKIP_UNLESS_NATIVE_PROGRAM();                                                                       \
        if (geteuid() != 0)                                                                                 \
            GTEST_SKIP() << "making users and running the program as them needs the tests to run as root"; \
        if (!(accounts).made())                                                                             \
            GTEST_SKIP() << "groupadd or useradd could not make the test's users";                          \
    } while (false)

const plan first_pupil{{0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, "teacher", 11, "demo"};
const plan second_pupil{{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "li", 12, "4b"};

// The first test made the file -rw-r--r--, its maker's alone, and every
// other pupil got "can not open！".
TEST(class_folder, two_accounts_add_to_one_record_file)
{
    class_accounts accounts;
    SKIP_UNLESS_ACCOUNTS(accounts);
    class_folder shared(accounts);
    for (const auto& [who, taker] : {std::pair{the_teacher, first_pupil}, std::pair{the_pupil, second_pupil}}) {
        program run(shared.folder, accounts.as(who));
        pupil p(run);
        p.take_test(taker);
        exit_result ended = p.quit();
        EXPECT_TRUE(ended.exited && ended.code == 0) << describe(ended);
    }
    const fs::path file = shared.folder / "date.txt";
    struct stat status{};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_gid, accounts.gid());
    EXPECT_NE(status.st_mode & S_IWGRP, 0u);
    EXPECT_EQ(status.st_mode & S_IWOTH, 0u);
    EXPECT_EQ(parse_records(shared.top.read("4b/date.txt")),
              (std::vector<stored_record>{record_of(first_pupil), record_of(second_pupil)}));
}

// A pupil of the class made date.txt a link to a file of the teacher's,
// and the teacher's clearing emptied that file.
TEST(class_folder, a_pupils_link_is_not_followed_by_the_teacher)
{
    class_accounts accounts;
    SKIP_UNLESS_ACCOUNTS(accounts);
    class_folder shared(accounts);
    const std::string marks = file_of({{"marks", 1, 99, "kept"}});
    shared.top.write("marks.txt", marks);
    ASSERT_EQ(chown((shared.top / "marks.txt").c_str(), accounts.uid(the_teacher), accounts.gid()), 0);
    ASSERT_EQ(chmod((shared.top / "marks.txt").c_str(), 0600), 0);
    const fs::path link = shared.folder / "date.txt";
    fs::create_symlink("../marks.txt", link);
    ASSERT_EQ(lchown(link.c_str(), accounts.uid(the_pupil), accounts.gid()), 0);

    transcript cleared = run_piped(shared.folder, "3\n0\n", 5s, accounts.as(the_teacher));
    EXPECT_TRUE(exited_cleanly(cleared.exit)) << describe(cleared.exit);
    EXPECT_EQ(cleared.out, menu_screen() + console("can not open！\n"));
    EXPECT_EQ(shared.top.read("marks.txt"), marks);
}

} // namespace
