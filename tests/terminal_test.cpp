#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/cases.h"
#include "support/driver.h"
#include "support/texts.h"

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
           && a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

launch_options on_a_terminal_with(std::vector<environment_entry> environment)
{
    launch_options options;
    options.link = link_kind::terminal;
    options.environment = std::move(environment);
    return options;
}

// The program under a pseudo-terminal of its own, with the test holding the
// terminal's other side open so its settings can be read at any time.
class on_a_terminal : public testing::Test {
protected:
    explicit on_a_terminal(launch_options options = on_a_terminal_with({}))
        : run(folder.path(), std::move(options))
    {
    }

    scratch_dir folder;
    program run;
    int side = -1;

    void SetUp() override
    {
        side = open(ptsname(run.terminal()), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(side, 0);
        ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output();
    }

    void TearDown() override
    {
        if (side >= 0)
            close(side);
    }

    termios settings() const
    {
        termios now{};
        tcgetattr(side, &now);
        return now;
    }

    // Where the rules screen ends in the output, once all of it is there.
    std::size_t end_of_rules()
    {
        const std::string rules = on_terminal(rules_screen());
        if (!run.wait_for(rules))
            return std::string::npos;
        return run.output().find(rules) + rules.size();
    }

    void expect_exit_status_0()
    {
        exit_result ended = run.wait_exit(5s);
        EXPECT_TRUE(exited_cleanly(ended)) << describe(ended) << "\n" << run.output();
    }
};

TEST_F(on_a_terminal, each_screen_sets_its_colours_and_clears_in_its_order)
{
    std::size_t after_first_menu = run.output().size();
    run.send("1\n");
    ASSERT_TRUE(waiting_for_key(run)) << run.output();
    run.send("x");
    ASSERT_TRUE(run.wait_for("choose(0-4):"));
    run.send("3\n");
    ASSERT_TRUE(waiting_for_key(run)) << run.output();
    run.send("x");
    ASSERT_TRUE(run.wait_for("choose(0-4):"));
    run.send("0\n");
    expect_exit_status_0();

    const std::string menu = menu_on_terminal();
    EXPECT_EQ(run.output().substr(0, after_first_menu), menu);
    // The typed choices are echoed by the terminal; the keys are not, and
    // the clearing leaves the menu on the screen in its own colours.
    EXPECT_EQ(run.output_since(after_first_menu),
              "1\r\n" + rules_colour + screen_clear + on_terminal(rules_screen()) + menu
                  + "3\r\n" + clearing_colour + menu + "0\r\n");
}

// A key press is taken whole, in the encoding of the program's locale,
// and nothing that follows it is lost: what comes after the key is the
// choice 1, whose rules must follow the menu, and then the key x and the
// choice 0, which must end the program.
struct key_case {
    const char* name;
    std::string key;
    const char* locale; // C or C.UTF-8, or a locale that the tests' build makes
    bool gbk = false;   // a GBK character, for a program that writes GBK
};

bool made_locale(const key_case& key)
{
    return std::string_view(key.locale).starts_with("zh_CN");
}

class key_press : public on_a_terminal, public testing::WithParamInterface<key_case> {
protected:
    key_press()
        : on_a_terminal(on_a_terminal_with({{"LC_ALL", GetParam().locale}, {"LOCPATH", SUMDRILL_TEST_LOCALES}}))
    {
    }
};

TEST_P(key_press, is_taken_whole_and_leaves_what_follows)
{
    if (made_locale(GetParam()))
        if (std::string missing = missing_locale(GetParam().locale); !missing.empty())
            GTEST_SKIP() << missing;
    run.send("1\n");
    ASSERT_TRUE(waiting_for_key(run)) << run.output();
    // A Chinese locale's texts are GBK's or UTF-8's by its own encoding.
    const bool utf8 = !made_locale(GetParam()) && utf8_texts_in(GetParam().locale);
    if (utf8 && GetParam().gbk)
        GTEST_SKIP() << "the program writes UTF-8 in " << GetParam().locale << ": the build's default is UTF-8";
    const std::string rules = on_terminal(rules_screen(utf8));
    ASSERT_TRUE(run.wait_for(rules)) << run.output();
    const std::size_t mark = run.output().find(rules) + rules.size();
    run.send(GetParam().key + "1\n");
    ASSERT_TRUE(run.wait_for(rules)) << run.output();
    // The 1 came while echo was off, so the terminal never shows it.
    EXPECT_EQ(run.output_since(mark), menu_on_terminal() + rules_colour + screen_clear + rules);
    ASSERT_TRUE(waiting_for_key(run)) << run.output();
    run.send("x0\n");
    expect_exit_status_0();
}

INSTANTIATE_TEST_SUITE_P(
    keys, key_press,
    testing::Values(key_case{"letter", "x", "C"}, key_case{"digit", "7", "C"}, key_case{"arrow", "\033[A", "C"},
                    key_case{"application_arrow", "\033OB", "C"}, key_case{"function_key", "\033[15~", "C"},
                    key_case{"alt_letter", "\033x", "C"},
                    // Flow control is off for the wait: these are keys.
                    key_case{"stop_output", "\x13", "C"}, key_case{"start_output", "\x11", "C"},
                    // 好 in GBK: its second byte is no UTF-8 lead; and 学, whose
                    // second and third bytes are a GBK character of their own.
                    key_case{"gbk_ideograph", gbk("好"), "C", true},
                    key_case{"alt_gbk_ideograph", "\033" + gbk("好"), "C", true},
                    key_case{"utf8_letter", "é", "C.UTF-8"}, key_case{"utf8_ideograph", "学", "C.UTF-8"},
                    key_case{"alt_utf8_ideograph", "\033学", "C.UTF-8"},
                    key_case{"utf8_four_bytes", "😀", "C.UTF-8"},
                    // 𠀀 in GB18030, whose second byte is a digit: four bytes.
                    key_case{"gb18030_four_bytes", "\x95\x32\x82\x36", "zh_CN.GB18030"}),
    case_name);

// The flow control that the wait turns off comes back with the other
// settings, and is off only while the wait lasts.
TEST_F(on_a_terminal, flow_control_is_off_for_the_key_wait_only)
{
    const termios before = settings();
    ASSERT_TRUE(before.c_iflag & IXON);
    run.send("1\n");
    ASSERT_TRUE(waiting_for_key(run)) << run.output();
    EXPECT_FALSE(settings().c_iflag & IXON);
    run.send("\x13");
    ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output();
    EXPECT_TRUE(same_settings(settings(), before));
    run.send("0\n");
    expect_exit_status_0();
}

// The console control of the screens, and of --reset-colors, by terminal:
// from TERM, NO_COLOR and TMUX, which the driver otherwise pins to xterm
// and unset.
struct terminal_case {
    const char* name;
    std::vector<environment_entry> environment;
    std::string menu;   // what comes before the menu's text
    std::string search; // before the search's text
    std::string clear;  // what the clearing writes, which keeps the menu but on the Linux console
    std::string reset;  // all that --reset-colors writes
};

class terminal_kind : public on_a_terminal, public testing::WithParamInterface<terminal_case> {
protected:
    terminal_kind() : on_a_terminal(on_a_terminal_with(GetParam().environment)) {}
};

// The search clears first and then sets its colours, so on the Linux
// console, where a clear fills the window with the colours in force, the
// window is cleared again in the search's own. The clearing sets colours
// after the menu's text, which stays in them everywhere but on the Linux
// console: that can't recolour what it shows, so the window is cleared in
// the clearing's colours, as the search's is, and not left in the menu's.
TEST_P(terminal_kind, gets_each_screen_with_its_control)
{
    const std::string menu = GetParam().menu + on_terminal(menu_screen());
    for (const char* choice : {"4\n", "3\n"}) {
        const std::size_t mark = run.output().size();
        run.send(choice);
        ASSERT_TRUE(waiting_for_key(run)) << run.output();
        run.send("x");
        ASSERT_TRUE(run.pump_until([&] { return run.output_since(mark).find(menu) != std::string::npos; }))
            << run.output();
    }
    run.send("0\n");
    expect_exit_status_0();
    EXPECT_EQ(run.output(), menu + "4\r\n" + GetParam().search + "can not open\r\n" + menu + "3\r\n"
                            + GetParam().clear + menu + "0\r\n");
}

class colours_reset : public testing::TestWithParam<terminal_case> {};

TEST_P(colours_reset, gives_the_terminal_its_own_colours_back)
{
    scratch_dir folder;
    launch_options options = on_a_terminal_with(GetParam().environment);
    options.arguments = {"--reset-colors"};
    program reset(folder.path(), std::move(options));
    exit_result ended = reset.wait_exit(5s);
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(reset.output(), GetParam().reset);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// In screen's passthrough, each OSC ends in BEL, as its ESC \ would end
// the passthrough.
const std::string screen_menu = "\033P\033]11;rgb:80/00/00\a\033\\\033P\033]10;rgb:ff/00/ff\a\033\\";
const std::string screen_search = "\033P\033]11;rgb:00/00/80\a\033\\\033P\033]10;rgb:00/ff/ff\a\033\\";
// Red background, bright magenta text, made the default; then blue and
// bright cyan.
const std::string linux_menu = "\033[0;41;95m\033[8]";
const std::string linux_search = "\033[0;44;96m\033[8]";
const std::string screen_clearing = "\033P\033]11;rgb:00/80/80\a\033\\\033P\033]10;rgb:ff/00/00\a\033\\";
const std::string linux_clearing = "\033[0;46;91m\033[8]";

// The terminal's default colours again (OSC 110, 111); the Linux
// console's grey on black made its default, and the window cleared of ours.
const std::string osc_reset = "\033]110\033\\\033]111\033\\";
const std::string screen_reset = "\033P\033]110\a\033\\\033P\033]111\a\033\\";
const std::string linux_reset = "\033[0;40;37m\033[8]" + screen_clear;

const terminal_case terminal_cases[] = {
    terminal_case{"xterm", {}, menu_colour + screen_clear, screen_clear + search_colour, clearing_colour,
                  osc_reset},
    terminal_case{"no_term", {{"TERM", std::nullopt}}, menu_colour + screen_clear, screen_clear + search_colour,
                  clearing_colour, osc_reset},
    terminal_case{"tmux", {{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
                  menu_colour + screen_clear, screen_clear + search_colour, clearing_colour, osc_reset},
    terminal_case{"screen_term_in_tmux", {{"TERM", "screen"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
                  menu_colour + screen_clear, screen_clear + search_colour, clearing_colour, osc_reset},
    terminal_case{"screen", {{"TERM", "screen"}}, screen_menu + screen_clear, screen_clear + screen_search,
                  screen_clearing, screen_reset},
    terminal_case{"screen_256_colours", {{"TERM", "screen.xterm-256color"}}, screen_menu + screen_clear,
                  screen_clear + screen_search, screen_clearing, screen_reset},
    terminal_case{"linux_console", {{"TERM", "linux"}}, linux_menu + screen_clear,
                  screen_clear + linux_search + screen_clear, linux_clearing + screen_clear, linux_reset},
    // NO_COLOR keeps colours from being set, not from being taken away.
    terminal_case{"no_color", {{"NO_COLOR", "1"}}, screen_clear, screen_clear, "", osc_reset},
    terminal_case{"no_color_empty", {{"NO_COLOR", ""}}, menu_colour + screen_clear,
                  screen_clear + search_colour, clearing_colour, osc_reset},
    terminal_case{"no_color_on_linux_console", {{"TERM", "linux"}, {"NO_COLOR", "yes"}}, screen_clear,
                  screen_clear, "", linux_reset},
    terminal_case{"no_color_in_screen", {{"TERM", "screen"}, {"NO_COLOR", "1"}}, screen_clear, screen_clear, "",
                  screen_reset},
    terminal_case{"dumb", {{"TERM", "dumb"}}, "", "", "", ""},
    terminal_case{"dumb_no_color", {{"TERM", "dumb"}, {"NO_COLOR", "1"}}, "", "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(terminals, terminal_kind, testing::ValuesIn(terminal_cases), case_name);
INSTANTIATE_TEST_SUITE_P(terminals, colours_reset, testing::ValuesIn(terminal_cases), case_name);

TEST_F(on_a_terminal, lone_escape_is_a_key_of_its_own)
{
    run.send("1\n");
    ASSERT_TRUE(waiting_for_key(run));
    run.send("\033");
    ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output();
    run.pump_for(100ms);
    run.send("0\n");
    expect_exit_status_0();
}

struct ending_signal {
    const char* name;
    int number;
};

class signal_at_key_wait : public on_a_terminal, public testing::WithParamInterface<ending_signal> {};

TEST_P(signal_at_key_wait, gives_the_terminal_back_and_ends_the_program)
{
    const termios before = settings();
    run.send("1\n");
    ASSERT_TRUE(waiting_for_key(run)) << run.output();
    kill(run.pid(), GetParam().number);
    exit_result ended = run.wait_exit(5s);
    EXPECT_FALSE(ended.exited);
    EXPECT_EQ(ended.code, GetParam().number) << describe(ended);
    EXPECT_TRUE(same_settings(settings(), before));
}

INSTANTIATE_TEST_SUITE_P(signals, signal_at_key_wait,
                     testing::Values(ending_signal{"interrupt", SIGINT}, ending_signal{"terminate", SIGTERM},
                                     ending_signal{"hang_up", SIGHUP}, ending_signal{"quit", SIGQUIT}), case_name);

TEST_F(on_a_terminal, key_typed_ahead_of_the_wait_is_the_key)
{
    // The key arrives while the rules are still being drawn; switching the
    // terminal's mode must not throw it away.
    run.send("1\nx0\n");
    expect_exit_status_0();
}

// Alone in a session of its own, as on the test's own terminal, the
// program's process group is orphaned, and the kernel throws away a
// SIGTSTP that would stop it, from the keyboard or from kill alike (only
// SIGSTOP stops such a group). The program gives the terminal back for the
// stop that never comes, and must take it again for the key.
TEST_F(on_a_terminal, suspend_key_in_an_orphaned_group_is_thrown_away_and_the_wait_goes_on)
{
    const termios before = settings();
    run.send("1\n");
    ASSERT_TRUE(waiting_for_key(run)) << run.output();
    std::size_t mark = end_of_rules();
    ASSERT_NE(mark, std::string::npos) << run.output();
    run.send(std::string(1, static_cast<char>(before.c_cc[VSUSP])) + "x");
    ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output();
    EXPECT_EQ(run.output_since(mark), menu_on_terminal());
    EXPECT_TRUE(same_settings(settings(), before));
    run.send("0\n");
    expect_exit_status_0();
}

// Starts the program as a shell starts a job: in a process group of its
// own, in the foreground of the terminal, below a parent that stays in the
// terminal's session, so that the group is not orphaned and can be
// stopped. The parent ends as the program ends.
launch_options as_a_job()
{
    launch_options options;
    options.link = link_kind::terminal;
    options.before_exec = [] {
        pid_t job = fork();
        if (job < 0)
            _exit(124);
        if (job == 0) {
            setpgid(0, 0);
            std::signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(STDIN_FILENO, getpgrp());
            std::signal(SIGTTOU, SIG_DFL);
            return; // on to start the program
        }
        int status = 0;
        while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status))
            _exit(WEXITSTATUS(status));
        std::signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
        _exit(125);
    };
    return options;
}

// The state letter of /proc/PID/stat: 'T' while stopped.
char state_of(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t end_of_name = line.rfind(')');
    return end_of_name == std::string::npos || end_of_name + 2 >= line.size() ? '?' : line[end_of_name + 2];
}

struct stop_case {
    const char* name;
    bool from_the_keyboard; // the suspend key, rather than a signal sent to the program
};

class stopped_as_a_job : public on_a_terminal, public testing::WithParamInterface<stop_case> {
protected:
    stopped_as_a_job() : on_a_terminal(as_a_job()) {}

    // The program itself, the only child of the parent that started it.
    pid_t job() const
    {
        std::ifstream children("/proc/" + std::to_string(run.pid()) + "/task/" + std::to_string(run.pid())
                           + "/children");
        pid_t pid = -1;
        children >> pid;
        return pid;
    }

    bool reaches_state(pid_t pid, bool stopped)
    {
        return run.pump_until([pid, stopped] { return (state_of(pid) == 'T') == stopped; });
    }
};

TEST_P(stopped_as_a_job, gives_the_terminal_back_while_stopped_and_takes_the_key_after)
{
    const termios before = settings();
    const pid_t pid = job();
    ASSERT_GT(pid, 0);
    run.send("1\n");
    ASSERT_TRUE(waiting_for_key(run)) << run.output();

    // Twice, as the wait has to be ready for a stop again after the first.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("stop " + std::to_string(round));
        if (GetParam().from_the_keyboard)
            run.send(std::string(1, static_cast<char>(before.c_cc[VSUSP])));
        else
            kill(pid, SIGTSTP);
        ASSERT_TRUE(reaches_state(pid, true)) << "state " << state_of(pid);
        EXPECT_TRUE(same_settings(settings(), before));

        kill(pid, SIGCONT);
        ASSERT_TRUE(reaches_state(pid, false)) << "state " << state_of(pid);
        ASSERT_TRUE(waiting_for_key(run)) << run.output();
    }
    std::size_t mark = end_of_rules();
    ASSERT_NE(mark, std::string::npos) << run.output();
    run.send("x");
    ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output();
    // No echo of the key: the menu follows at once.
    EXPECT_EQ(run.output_since(mark), menu_on_terminal());
    EXPECT_TRUE(same_settings(settings(), before));
    run.send("0\n");
    expect_exit_status_0();
}

INSTANTIATE_TEST_SUITE_P(stops, stopped_as_a_job,
                     testing::Values(stop_case{"suspend_key", true}, stop_case{"stop_signal", false}), case_name);

} // namespace
