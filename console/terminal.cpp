#include "console/terminal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/encoding.h"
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

// The key wait's hold on the terminal. It lives in one place because the
// signal handling has to give the terminal back from wherever it is.
struct key_mode {
    int fd = -1;
    termios saved{};
    sigset_t outer_mask{};
};

key_mode tty;

// These would otherwise leave the user at a shell with echo turned off.
constexpr int caught_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr int caught_count = sizeof caught_signals / sizeof caught_signals[0];
struct sigaction outer_actions[caught_count];
bool handler_installed[caught_count];

volatile std::sig_atomic_t pending_signal = 0;

extern "C" void note_signal(int signal_number)
{
    pending_signal = signal_number;
}

// Waiting for a key runs with the signals above blocked except inside
// ppoll, so a signal is seen at one well-defined place.
void block_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : caught_signals)
        sigaddset(&set, signal_number);
    sigprocmask(SIG_BLOCK, &set, &tty.outer_mask);
}

void install_handlers()
{
    for (int i = 0; i < caught_count; ++i) {
        struct sigaction action{};
        action.sa_handler = note_signal;
        sigemptyset(&action.sa_mask);
        sigaction(caught_signals[i], nullptr, &outer_actions[i]);
        // A signal the user chose to ignore (nohup, say) stays ignored.
        handler_installed[i] = outer_actions[i].sa_handler != SIG_IGN;
        if (handler_installed[i])
            sigaction(caught_signals[i], &action, nullptr);
    }
}

void remove_handlers()
{
    for (int i = 0; i < caught_count; ++i)
        if (handler_installed[i])
            sigaction(caught_signals[i], &outer_actions[i], nullptr);
}

void enter_key_mode()
{
    termios keyed = tty.saved;
    keyed.c_lflag &= ~(ICANON | ECHO);
    // Ctrl-S and Ctrl-Q are keys too, not a stop of the screen.
    keyed.c_iflag &= ~IXON;
    keyed.c_cc[VMIN] = 1;
    keyed.c_cc[VTIME] = 0;
    // TCSANOW, not TCSAFLUSH: what the user typed ahead must survive.
    tcsetattr(tty.fd, TCSANOW, &keyed);
}

void leave_key_mode()
{
    tcsetattr(tty.fd, TCSANOW, &tty.saved);
}

// Gives the terminal back, then lets the signal do what it would have
// done: stop the program, after which the wait resumes, or end it.
void take_signal(int signal_number)
{
    leave_key_mode();
    remove_handlers();
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    // The signal is blocked, so it only becomes pending here and is taken
    // when it is unblocked (cppcheck thinks raise never returns).
    raise(signal_number);
    // cppcheck-suppress unreachableCode
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    // Only a stop (or a handler of the caller's own) comes back here.
    sigprocmask(SIG_BLOCK, &just_this, nullptr);
    install_handlers();
    enter_key_mode();
}

constexpr int timed_out = -1;
constexpr int no_more_input = -2;
constexpr int follow_ms = 50;

// Returns the next byte from the terminal, or timed_out when none came
// within timeout_ms (negative: wait for ever), or no_more_input.
int read_byte(int timeout_ms)
{
    for (;;) {
        timespec timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        pollfd wanted{tty.fd, POLLIN, 0};
        int ready = ppoll(&wanted, 1, timeout_ms < 0 ? nullptr : &timeout,
                          &tty.outer_mask);
        if (ready < 0) {
            int signal_number = pending_signal;
            pending_signal = 0;
            if (signal_number != 0)
                take_signal(signal_number);
            continue;
        }
        if (ready == 0)
            return timed_out;
        unsigned char byte = 0;
        if (read(tty.fd, &byte, 1) != 1)
            return no_more_input;
        return byte;
    }
}

// The rest of a character of the console's encoding that `lead` begins.
void take_character_tail(int lead)
{
    std::string character(1, static_cast<char>(lead));
    while (bytes_to_come(console_encoding(), character) > 0) {
        const int byte = read_byte(follow_ms);
        if (byte < 0)
            return;
        character += static_cast<char>(byte);
    }
}

// A key may send several bytes; all of them belong to this key press and
// none may be left for the next read. Parsing, rather than draining what
// is waiting, keeps whatever the user types after the key.
void take_rest_of_key(int first)
{
    if (first != 0x1b) {
        take_character_tail(first);
        return;
    }
    int next = read_byte(follow_ms);
    if (next == '[') {
        int byte = 0;
        do
            byte = read_byte(follow_ms);
        while (byte >= 0 && !(byte >= 0x40 && byte <= 0x7e));
    } else if (next == 'O') {
        read_byte(follow_ms);
    } else if (next >= 0) {
        take_character_tail(next); // Alt and a key
    }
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
    if (isatty(STDIN_FILENO) != 1)
        return;
    tty.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty.fd < 0)
        return;
    // From the background, changing the terminal would stop the program.
    if (tcgetpgrp(tty.fd) != getpgrp() || tcgetattr(tty.fd, &tty.saved) != 0) {
        close(tty.fd);
        return;
    }

    block_signals();
    install_handlers();
    enter_key_mode();
    int first = read_byte(-1);
    if (first >= 0)
        take_rest_of_key(first);
    leave_key_mode();
    remove_handlers();
    sigprocmask(SIG_SETMASK, &tty.outer_mask, nullptr);
    close(tty.fd);
    tty.fd = -1;
}

int output_columns()
{
    winsize size{};
    if (!output_is_terminal() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}
