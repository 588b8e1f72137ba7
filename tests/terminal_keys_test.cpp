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

// Key presses at the key wait, on the pseudo-terminal: every kind and
// encoding taken whole, flow control off only for the wait, a lone Escape,
// a key typed ahead of the wait.

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;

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

TEST_F(on_a_terminal, key_typed_ahead_of_the_wait_is_the_key)
{
    // The key arrives while the rules are still being drawn; switching the
    // terminal's mode must not throw it away.
    run.send("1\nx0\n");
    expect_exit_status_0();
}

} // namespace
