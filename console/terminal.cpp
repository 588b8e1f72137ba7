#include "console/terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

#include "console/key_press.h"
#include "console/plain.h"

namespace {

bool output_is_terminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

// The console palette, indexed by console_colour.
constexpr const char* palette[16] = {
    "00/00/00", "00/00/80", "00/80/00", "00/80/80",
    "80/00/00", "80/00/80", "80/80/00", "c0/c0/c0",
    "80/80/80", "00/00/ff", "00/ff/00", "00/ff/ff",
    "ff/00/00", "ff/00/ff", "ff/ff/00", "ff/ff/ff",
};

const char* rgb(console_colour colour)
{
    return palette[static_cast<unsigned>(colour)];
}

// What the terminal is given, from its name and NO_COLOR, looked at once.
enum class colour_control {
    none,          // a terminal without escape sequences
    osc,           // the default colours through OSC 11 and OSC 10
    screen_osc,    // the same, passed through GNU screen to the terminal it runs in
    linux_console, // SGR colours made the console's default
};

struct terminal_kind {
    bool clears;
    colour_control control;
    bool colours; // false with NO_COLOR
};

terminal_kind look_at_terminal()
{
    const char* term = std::getenv("TERM");
    const char* no_color = std::getenv("NO_COLOR");
    const bool colours = no_color == nullptr || no_color[0] == '\0';
    if (term != nullptr && std::strcmp(term, "dumb") == 0)
        return {false, colour_control::none, false};
    if (term != nullptr && std::strcmp(term, "linux") == 0)
        return {true, colour_control::linux_console, colours};
    // tmux calls itself screen too, but takes OSC 10 and 11 itself.
    if (term != nullptr && std::strncmp(term, "screen", 6) == 0 && std::getenv("TMUX") == nullptr)
        return {true, colour_control::screen_osc, colours};
    return {true, colour_control::osc, colours};
}

const terminal_kind& terminal()
{
    static const terminal_kind kind = look_at_terminal();
    return kind;
}

// On the Linux console a clear fills the window with the colours in force,
// so colours set right after a clear need the window cleared again. The
// clear is fresh until the program waits for the pupil or sets colours.
bool fresh_clear = false;

void write_clear()
{
    std::fputs("\033[H\033[2J\033[3J", stdout);
}

// The SGR colour number of a console colour: the console numbers blue,
// green and red as bits 0 to 2, SGR as bits 2 to 0; bit 3 is bright.
int sgr_colour(console_colour colour, int normal_base, int bright_base)
{
    const unsigned code = static_cast<unsigned>(colour);
    const unsigned ansi = (code & 1U) << 2 | (code & 2U) | (code & 4U) >> 2;
    return static_cast<int>(ansi) + ((code & 8U) != 0 ? bright_base : normal_base);
}

void write_osc(const std::string& command)
{
    // Inside screen's passthrough the first ESC \ would end it, so the
    // OSC there ends in BEL.
    if (terminal().control == colour_control::screen_osc)
        std::printf("\033P\033]%s\007\033\\", command.c_str());
    else
        std::printf("\033]%s\033\\", command.c_str());
}

void write_osc_colour(int number, console_colour colour)
{
    write_osc(std::to_string(number) + ";rgb:" + rgb(colour));
}

// The Linux console has no default colours to set but those of CSI 8 ]:
// the pair made the default, which the next clear fills the window with;
// what is on the screen keeps its colours.
void write_linux_default(colour_pair colours)
{
    std::printf("\033[0;%d;%dm\033[8]", sgr_colour(colours.background, 40, 100), sgr_colour(colours.text, 30, 90));
}

} // namespace

void clear_screen()
{
    std::fflush(stdout);
    if (plain_output()) {
        put_decoration("\n"); // a new screen starts a new line
        return;
    }
    if ( !output_is_terminal() || !terminal().clears)
        return;
    write_clear();
    fresh_clear = true;
    std::fflush(stdout);
}

void set_colour(colour_pair colours)
{
    std::fflush(stdout);
    const bool after_clear = std::exchange(fresh_clear, false);
    if (plain_output() || !output_is_terminal() || !terminal().colours)
        return;
    switch (terminal().control) {
    case colour_control::none:
        return;
    case colour_control::osc:
    case colour_control::screen_osc:
        // The terminal's default colours, so that the pair covers the whole
        // window and everything already written, as the console's does.
        write_osc_colour(11, colours.background);
        write_osc_colour(10, colours.text);
        break;
    case colour_control::linux_console:
        write_linux_default(colours);
        if (after_clear)
            write_clear();
        break;
    }
    std::fflush(stdout);
}

void recolour_screen(colour_pair colours)
{
    const bool after_clear = fresh_clear;
    set_colour(colours);
    if (!after_clear && !plain_output() && output_is_terminal() && terminal().colours
        && terminal().control == colour_control::linux_console) {
        write_clear();
        std::fflush(stdout);
    }
}

void reset_colours()
{
    std::fflush(stdout);
    if (!output_is_terminal())
        return;
    switch (terminal().control) {
    case colour_control::none:
        return;
    case colour_control::osc:
    case colour_control::screen_osc:
        write_osc("110");
        write_osc("111");
        break;
    case colour_control::linux_console:
        // The console's own pair, grey on black, and no cell left in ours.
        write_linux_default({console_colour::black, console_colour::white});
        write_clear();
        break;
    }
    std::fflush(stdout);
}

void put_line(const char* text)
{
    std::puts(text);
    note_written("\n");
}

void put_text(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    note_written(text);
}

void flush_before_input()
{
    std::fflush(stdout);
    fresh_clear = false;
    if (plain_output() && isatty(STDIN_FILENO) == 1)
        note_line_typed();
}

int take_typed_byte(std::FILE* in)
{
    return std::getc(in);
}

void give_back_typed_byte(int byte, std::FILE* in)
{
    std::ungetc(byte, in);
}

void wait_for_key()
{
    say_key_wait();
    std::fflush(stdout);
    fresh_clear = false;
    if (isatty(STDIN_FILENO) == 1)
        wait_for_key_press();
}

int output_columns()
{
    winsize size{};
    if (!output_is_terminal() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}
