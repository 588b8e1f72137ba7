#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

#include "support/command.h"

// Launching the program under test (support/command.h says which) and
// moving bytes to and from it.

struct exit_result {
    bool exited = false;    // false: ended by a signal, or still running at the deadline
    int code = -1;          // the exit status, or the signal that ended it
    bool timed_out = false; // it was killed at the deadline
};

std::string describe(const exit_result& result);

// It ended by itself, with status 0.
bool exited_cleanly(const exit_result& result);

enum class link_kind { pipes, terminal };

// A variable of the program's environment: a value, or unset.
using environment_entry = std::pair<std::string, std::optional<std::string>>;

struct launch_options {
    link_kind link = link_kind::pipes;
    // Run as the user nobody when the tests run as root, whom no file
    // permission stops. The folder must then let nobody in.
    bool unprivileged = false;
    // Runs in the child just before the program starts (limits, signals).
    std::function<void()> before_exec;
    // Given to the program after its name.
    std::vector<std::string> arguments;
    // The program's environment is the tests' own, but with LC_ALL set to
    // test_locale(), TERM=xterm, and the other locale variables, NO_COLOR
    // and TMUX unset, so that no caller's setting changes a result; these
    // entries then change it further.
    std::vector<environment_entry> environment;
    // The pseudo-terminal's width.
    unsigned short columns = 80;
};

// For a hook that runs before the program starts: files may grow to
// `limit` bytes and no further, and with `ignore_limit_signal` a write past
// that comes back short or fails, rather than ending the program with
// SIGXFSZ. Ends the child with status 124 when the limit can't be set.
void limit_file_size(rlim_t limit, bool ignore_limit_signal = true);

// Options whose hook is just that.
launch_options file_size_limit(rlim_t limit, bool ignore_limit_signal = true);

// The real program in a folder of the test's own. Through pipes it runs in
// a session of its own, without a controlling terminal; through a
// pseudo-terminal that terminal is its own. Either way it never reaches the
// terminal that runs the tests. Every wait is bounded.
class program {
public:
    explicit program(const std::filesystem::path& folder, launch_options options = {});
    program(const std::filesystem::path& folder, link_kind link)
        : program(folder, launch_options{link, false, {}, {}, {}, 80})
    {
    }
    ~program();
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    void send(std::string_view bytes);

    // Waits until `text` appears in the output after the place where the
    // last successful wait stopped, and moves that place past it. Returns
    // false when the program ends or the deadline passes first.
    bool wait_for(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Lets the program run, collecting its output, for `period`.
    void pump_for(std::chrono::milliseconds period);

    // Lets the program run until `done` holds, looking every 10 ms; false
    // when it still does not after `limit`.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Ends standard input (through pipes only).
    void close_input();

    // Collects the output until the program ends, killing it at the deadline.
    exit_result wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10));

    const std::string& output() const { return output_; }
    std::string output_since(std::size_t place) const { return output_.substr(place); }
    const std::string& errors() const { return errors_; }
    // The program closed its input, or ended, before it took all that was
    // sent; the rest was dropped.
    bool input_refused() const { return input_refused_; }
    pid_t pid() const { return pid_; }
    int terminal() const { return terminal_; } // the pseudo-terminal's master

private:
    bool pump(std::chrono::milliseconds limit);
    void reap(bool block);

    pid_t pid_ = -1;
    int input_ = -1;
    int out_ = -1;
    int err_ = -1;
    int terminal_ = -1;
    std::string pending_input_;
    std::string output_;
    std::string errors_;
    std::size_t seen_ = 0;
    line_ends out_ends_;
    line_ends err_ends_;
    bool running_ = true;
    bool input_refused_ = false;
    exit_result result_;
};

struct transcript {
    exit_result exit;
    std::string out;
    std::string err;
    bool input_refused = false; // see program::input_refused
};

// Runs the program through pipes with all of `input`, then the end of input.
transcript run_piped(const std::filesystem::path& folder, std::string_view input,
                     std::chrono::milliseconds limit = std::chrono::seconds(20), launch_options options = {});

// True once the program, on its pseudo-terminal, has turned canonical
// input and echo off for its key wait; false when it has not within 5 s.
bool waiting_for_key(program& run);
