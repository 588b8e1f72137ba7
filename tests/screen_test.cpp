// The colours through real terminal programs: a tmux server of the test's
// own, whose panes keep the default colours that the program sets, with
// the program in the pane, or in GNU screen in the pane, which must pass
// them on to tmux; and the pane's own colours again after --reset-colors.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include <unistd.h>

#include "support/cases.h"
#include "support/driver.h"

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;

bool installed(const char* command)
{
    return std::system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

// What a command writes on standard output, run with no terminal and
// bounded in time.
std::string output_of(const std::string& command)
{
    std::string out;
    std::FILE* pipe = popen(("timeout 10 " + command + " </dev/null 2>/dev/null").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

struct pane_case {
    const char* name;
    bool in_screen;
};

class tmux_pane : public testing::TestWithParam<pane_case> {
protected:
    scratch_dir folder;
    std::string tmux;

    void SetUp() override
    {
        SKIP_UNLESS_NATIVE_PROGRAM();
        for (const char* needed : {"tmux", "screen", "timeout"})
            if (!installed(needed))
                GTEST_SKIP() << needed << " is not installed (Debian package " << needed
                             << (std::string(needed) == "timeout" ? ", coreutils" : "") << ")";
        std::filesystem::create_directory(folder / "run");
        std::filesystem::create_directory(folder / "tmux");
        std::filesystem::create_directory(folder / "screens");
        std::filesystem::permissions(folder / "screens", std::filesystem::perms::owner_all);
        // Without autodetach, screen ends with the pane rather than
        // living on, detached, with the program in it.
        folder.write("screenrc", "startup_message off\nautodetach off\n");
        // The program, then --reset-colors, and the pane kept for the
        // test to look at.
        const std::string program = "LC_ALL=C '" + std::string(command_argv()[0]) + "'";
        folder.write("run.sh", "cd '" + (folder / "run").string() + "' || exit\n" + program + "\n" + program
                                   + " --reset-colors\necho colours given back\nexec sleep 60\n");
        // The server's own socket folder and name, and nothing of the
        // caller's tmux, screen, colours or locale.
        tmux = "env -u TMUX -u STY -u NO_COLOR -u LANG -u LC_CTYPE LC_ALL=C.UTF-8 TERM=xterm TMUX_TMPDIR='" + (folder / "tmux").string() + "' SCREENDIR='"
               + (folder / "screens").string() + "' HOME='" + folder.path().string()
               + "' tmux -L sumdrill-test-" + std::to_string(getpid()) + " -f /dev/null";
        const std::string shell = "sh '" + (folder / "run.sh").string() + "'";
        const std::string command = GetParam().in_screen
                                        ? "env -u TMUX screen -S sumdrill-test -c '" + (folder / "screenrc").string()
                                              + "' " + shell
                                        : shell;
        ASSERT_EQ(std::system(("timeout 10 " + tmux + " new-session -d -x 80 -y 24 \"" + command
                               + "\" </dev/null >/dev/null 2>&1")
                                  .c_str()),
                  0);
    }

    void TearDown() override
    {
        if (tmux.empty())
            return;
        if (GetParam().in_screen)
            std::system(("timeout 10 env SCREENDIR='" + (folder / "screens").string()
                         + "' screen -S sumdrill-test -X quit </dev/null >/dev/null 2>&1")
                            .c_str());
        std::system(("timeout 10 " + tmux + " kill-server </dev/null >/dev/null 2>&1").c_str());
    }

    std::string colours() { return output_of(tmux + " display-message -p '#{pane_fg} #{pane_bg}'"); }

    // Waits, bounded, until the pane shows `text`.
    bool shows(const std::string& text)
    {
        for (auto waited = 0ms; waited < 10s; waited += 50ms) {
            if (output_of(tmux + " capture-pane -p").find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    bool has_colours(const std::string& pair)
    {
        for (auto waited = 0ms; waited < 10s; waited += 50ms) {
            if (colours() == pair)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

TEST_P(tmux_pane, takes_each_screens_colours)
{
    ASSERT_TRUE(shows("choose(0-4):")) << output_of(tmux + " capture-pane -p");
    EXPECT_TRUE(has_colours("#ff00ff #800000\n")) << "menu: " << colours();
    ASSERT_EQ(std::system(("timeout 10 " + tmux + " send-keys 1 Enter </dev/null >/dev/null 2>&1").c_str()), 0);
    EXPECT_TRUE(has_colours("#ffffff #800080\n")) << "rules: " << colours();
}

TEST_P(tmux_pane, gets_its_own_colours_back)
{
    ASSERT_TRUE(shows("choose(0-4):")) << output_of(tmux + " capture-pane -p");
    ASSERT_TRUE(has_colours("#ff00ff #800000\n")) << "menu: " << colours();
    ASSERT_EQ(std::system(("timeout 10 " + tmux + " send-keys 0 Enter </dev/null >/dev/null 2>&1").c_str()), 0);
    ASSERT_TRUE(shows("colours given back")) << output_of(tmux + " capture-pane -p");
    EXPECT_TRUE(has_colours("default default\n")) << "after --reset-colors: " << colours();
}

INSTANTIATE_TEST_SUITE_P(terminals, tmux_pane,
                         testing::Values(pane_case{"tmux", false}, pane_case{"screen_in_tmux", true}), case_name);

} // namespace
