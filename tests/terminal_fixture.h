#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "support/driver.h"
#include "support/texts.h"

// What the tests of the pseudo-terminal share: the program on a terminal
// of its own, whose settings the test can read at any time.

inline bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
           && a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

inline launch_options on_a_terminal_with(std::vector<environment_entry> environment)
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
        using namespace std::chrono_literals;
        exit_result ended = run.wait_exit(5s);
        EXPECT_TRUE(exited_cleanly(ended)) << describe(ended) << "\n" << run.output();
    }
};
