#include "console/key_press.h"

#include <csignal>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "console/charset.h"
#include "console/encoding.h"

namespace {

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

void wait_for_key_press()
{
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
