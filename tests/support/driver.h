#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The program under test is the one built with the tests, unless the
// environment variable SUMDRILL_TEST_COMMAND gives a command line for
// another, in words parted by spaces (no quoting), such as
//   SUMDRILL_TEST_COMMAND="wine /path/to/build-windows/sumdrill.exe"
// A command for a .exe is the Windows program, whose text-mode output
// ends its lines in CR LF: the driver strips the CR before each LF, so
// the same transcripts hold for both, and marks an LF that comes without
// its CR. Other bytes are kept as they come.
bool native_program();

// True when the program under test is the Windows one (a .exe under wine).
bool windows_program();

// For a test that needs what only the native program can be given: a
// pseudo-terminal, another user, or a hook before it starts (limits,
// signal dispositions). The driver refuses those to another program.
#define SKIP_UNLESS_NATIVE_PROGRAM()                                                        \
    do {                                                                                    \
        if (!native_program())                                                              \
            GTEST_SKIP() << "needs the program built with the tests, not SUMDRILL_TEST_COMMAND"; \
    } while (false)

// A folder of the test's own, removed when the test ends.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    std::string read(std::string_view name) const;
    void write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

struct exit_result {
    bool exited = false;    // false: ended by a signal, or still running at the deadline
    int code = -1;          // the exit status, or the signal that ended it
    bool timed_out = false; // it was killed at the deadline
};

std::string describe(const exit_result& result);

enum class link_kind { pipes, terminal };

struct launch_options {
    link_kind link = link_kind::pipes;
    // Run as the user nobody when the tests run as root, whom no file
    // permission stops. The folder must then let nobody in.
    bool unprivileged = false;
    // Runs in the child just before the program starts (limits, signals).
    std::function<void()> before_exec;
    // The program's arguments, after its name.
    std::vector<std::string> arguments;
    // Variables set for the program, as NAME=VALUE, over the tests' own.
    std::vector<std::string> environment;
    // The pseudo-terminal's width.
    unsigned short columns = 80;
};

// The real program in a folder of the test's own. Through pipes it runs in
// a session of its own, without a controlling terminal; through a
// pseudo-terminal that terminal is its own. Either way it never reaches the
// terminal that runs the tests. Every wait is bounded.
class program {
public:
    explicit program(const std::filesystem::path& folder, launch_options options = {});
    program(const std::filesystem::path& folder, link_kind link) : program(folder, launch_options{link, false, {}, {}, {}, 80}) {}
    ~program();
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    void send(std::string_view bytes);

    // Waits until `text` appears in the output after the place where the
    // last successful wait stopped, and moves that place past it. Returns
    // false when the program ends or the deadline passes first.
    bool wait_for(std::string_view text, std::chrono::milliseconds limit = 10s);

    // Lets the program run, collecting its output, for `period`.
    void pump_for(std::chrono::milliseconds period);

    // Lets the program run until `done` holds, looking every 10 ms; false
    // when it still does not after `limit`.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);

    // Ends standard input (through pipes only).
    void close_input();

    // Collects the output until the program ends, killing it at the deadline.
    exit_result wait_exit(std::chrono::milliseconds limit = 10s);

    const std::string& output() const { return output_; }
    std::string output_since(std::size_t place) const { return output_.substr(place); }
    const std::string& errors() const { return errors_; }
    pid_t pid() const { return pid_; }
    int terminal() const { return terminal_; } // the pseudo-terminal's master

private:
    bool pump(std::chrono::milliseconds limit);
    void reap(bool block);
    void take_output(bool is_err, std::string_view bytes, bool ended);

    pid_t pid_ = -1;
    int input_ = -1;
    int out_ = -1;
    int err_ = -1;
    int terminal_ = -1;
    std::string pending_input_;
    std::string output_;
    std::string errors_;
    std::size_t seen_ = 0;
    bool held_cr_[2] = {false, false}; // a CR that may be the start of a CR LF, out and err
    bool running_ = true;
    exit_result result_;
};

struct transcript {
    exit_result exit;
    std::string out;
    std::string err;
};

// Runs the program through pipes with all of `input`, then the end of input.
transcript run_piped(const std::filesystem::path& folder, std::string_view input,
                     std::chrono::milliseconds limit = 20s, launch_options options = {});
