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
#include "terminal_fixture.h"

// Signals and stops at the key wait, on the pseudo-terminal: a signal that
// ends the program gives the terminal's settings back first; a stop, as a
// shell's job or in an orphaned group, gives them back and takes them again
// for the key.

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;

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
