#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "support/cases.h"
#include "support/driver.h"
#include "support/texts.h"
#include "terminal_fixture.h"

// The pseudo-terminal's colours and clearing: each screen's in its order,
// by terminal kind (TERM, NO_COLOR, TMUX), and --reset-colors by terminal
// kind.

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;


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

} // namespace
