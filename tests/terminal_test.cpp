#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "support/driver.h"
#include "support/texts.h"

namespace {

// The console control the program writes for each screen.
const std::string clear = "\033[H\033[2J\033[3J";
const std::string menu_colour = "\033]11;rgb:80/00/00\033\\\033]10;rgb:ff/00/ff\033\\";
const std::string rules_colour = "\033]11;rgb:80/00/80\033\\\033]10;rgb:ff/ff/ff\033\\";
const std::string clearing_colour = "\033]11;rgb:00/80/80\033\\\033]10;rgb:ff/00/00\033\\";

// What a screen's text looks like on a terminal, which ends lines in CR LF.
std::string on_terminal(const std::string& text)
{
    std::string shown;
    for (char c : text) {
        if (c == '\n')
            shown += '\r';
        shown += c;
    }
    return shown;
}

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
           && a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// The program under a pseudo-terminal of its own, with the test holding the
// terminal's other side open so its settings can be read at any time.
class on_a_terminal : public testing::Test {
protected:
    scratch_dir folder;
    program run{folder.path(), link_kind::terminal};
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

    // True once the program has put the terminal into its key-wait mode.
    bool waiting_for_key()
    {
        for (int i = 0; i < 500; ++i) {
            if (!(settings().c_lflag & (ICANON | ECHO)))
                return true;
            run.pump_for(10ms);
        }
        return false;
    }

    void expect_exit_status_0()
    {
        exit_result ended = run.wait_exit(5s);
        EXPECT_TRUE(ended.exited && ended.code == 0) << describe(ended) << "\n" << run.output();
    }
};

TEST_F(on_a_terminal, each_screen_sets_its_colours_and_clears_in_its_order)
{
    std::size_t after_first_menu = run.output().size();
    run.send("1\n");
    ASSERT_TRUE(waiting_for_key()) << run.output();
    run.send("x");
    ASSERT_TRUE(run.wait_for("choose(0-4):"));
    run.send("3\n");
    ASSERT_TRUE(waiting_for_key()) << run.output();
    run.send("x");
    ASSERT_TRUE(run.wait_for("choose(0-4):"));
    run.send("0\n");
    expect_exit_status_0();

    const std::string menu = menu_colour + clear + on_terminal(menu_screen());
    EXPECT_EQ(run.output().substr(0, after_first_menu), menu);
    // The typed choices are echoed by the terminal; the keys are not, and
    // the clearing leaves the menu on the screen in its own colours.
    EXPECT_EQ(run.output_since(after_first_menu),
              "1\r\n" + rules_colour + clear + on_terminal(rules_screen()) + menu
                  + "3\r\n" + clearing_colour + menu + "0\r\n");
}

// A key press is taken whole, and nothing that follows it is lost: what
// comes after the key is the choice 0, which must end the program.
struct key_case {
    const char* name;
    const char* key;
};

void PrintTo(const key_case& c, std::ostream* out)
{
    *out << c.name;
}

class key_press : public on_a_terminal, public testing::WithParamInterface<key_case> {};

TEST_P(key_press, is_taken_whole_and_leaves_what_follows)
{
    run.send("1\n");
    ASSERT_TRUE(waiting_for_key()) << run.output();
    run.send(std::string(GetParam().key) + "0\n");
    ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output();
    expect_exit_status_0();
    // The 0 came while echo was off, so the terminal never shows it.
    EXPECT_EQ(run.output_since(run.output().rfind(clear)), clear + on_terminal(menu_screen()));
}

INSTANTIATE_TEST_SUITE_P(keys, key_press,
                         testing::Values(key_case{"letter", "x"}, key_case{"digit", "7"},
                                         key_case{"arrow", "\033[A"}, key_case{"application_arrow", "\033OB"},
                                         key_case{"function_key", "\033[15~"}, key_case{"alt_letter", "\033x"},
                                         key_case{"utf8_letter", "é"}, key_case{"utf8_ideograph", "学"}),
                         [](const testing::TestParamInfo<key_case>& info) { return info.param.name; });

TEST_F(on_a_terminal, lone_escape_is_a_key_of_its_own)
{
    run.send("1\n");
    ASSERT_TRUE(waiting_for_key());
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

void PrintTo(const ending_signal& c, std::ostream* out)
{
    *out << c.name;
}

class signal_at_key_wait : public on_a_terminal, public testing::WithParamInterface<ending_signal> {};

TEST_P(signal_at_key_wait, gives_the_terminal_back_and_ends_the_program)
{
    const termios before = settings();
    run.send("1\n");
    ASSERT_TRUE(waiting_for_key()) << run.output();
    kill(run.pid(), GetParam().number);
    exit_result ended = run.wait_exit(5s);
    EXPECT_FALSE(ended.exited);
    EXPECT_EQ(ended.code, GetParam().number) << describe(ended);
    EXPECT_TRUE(same_settings(settings(), before));
}

INSTANTIATE_TEST_SUITE_P(signals, signal_at_key_wait,
                         testing::Values(ending_signal{"interrupt", SIGINT}, ending_signal{"terminate", SIGTERM},
                                         ending_signal{"hang_up", SIGHUP}),
                         [](const testing::TestParamInfo<ending_signal>& info) { return info.param.name; });

TEST_F(on_a_terminal, key_typed_ahead_of_the_wait_is_the_key)
{
    // The key arrives while the rules are still being drawn; switching the
    // terminal's mode must not throw it away.
    run.send("1\nx0\n");
    expect_exit_status_0();
}

} // namespace
