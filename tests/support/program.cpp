/*
 * Starts the program in a child process, linked by three pipes or by one pseudo-terminal, and
 * moves bytes between it and the test. Reading and writing happen in pump, on descriptors that
 * don't block; the waits and close_input call it in a loop, so output is collected while input is
 * still going in. Whether the process has ended is learnt apart from that, in reap, since the
 * output may end before the process does.
 */
#include "support/program.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

namespace {

// Reads errno, so nothing that may change it can come between the failed call and this one.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// drain reads until nothing is left, which on a blocking descriptor would hang the test.
void set_nonblocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The variables that the driver pins, so that the caller's don't count.
bool pinned(std::string_view entry)
{
    const std::string_view name = entry.substr(0, entry.find('='));
    return name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_") || name == "TERM" || name == "NO_COLOR"
           || name == "TMUX";
}

// The program's environment, as "NAME=value" strings.
std::vector<std::string> program_environment(const launch_options& options)
{
    // Later steps win: inherited variables, then the pinned ones, then the caller's. An entry
    // without a value is just the erasure, so {"TERM", nullopt} removes the TERM=xterm added here.
    // The "=" in the prefix keeps TERM from matching TERMINFO.
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!pinned(*entry))
            entries.emplace_back(*entry);
    entries.push_back("LC_ALL=" + test_locale());
    entries.emplace_back("TERM=xterm");
    for (const environment_entry& entry : options.environment) {
        const std::string prefix = entry.first + "=";
        std::erase_if(entries, [&prefix](const std::string& kept) { return kept.starts_with(prefix); });
        if (entry.second)
            entries.push_back(prefix + *entry.second);
    }
    return entries;
}

// Made before the fork, as the child may only exec.
std::vector<char*> pointers_to(std::vector<std::string>& words)
{
    // The pointers borrow the strings' storage: the words must last until the exec and not change
    // before it.
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

void check_launch(const launch_options& options)
{
    if (native_program())
        return;
    const char* need = options.link == link_kind::terminal ? "a pseudo-terminal"
                       : options.unprivileged               ? "another user"
                       : options.before_exec                ? "a hook before it starts"
                                                            : nullptr;
    if (need)
        throw std::logic_error(std::string("the program of SUMDRILL_TEST_COMMAND can't be given ") + need
                               + "; start the test with SKIP_UNLESS_NATIVE_PROGRAM()");
}

// Runs in the child and never returns; a failure shows as an exit status: 125 for the change of
// user, 126 for the folder, 127 for the exec. _exit skips the exit handlers and the unwritten
// buffers copied from the tests.
[[noreturn]] void exec_program(const fs::path& folder, const launch_options& options, char* const* argv,
                               char* const* envp)
{
    constexpr uid_t nobody = 65534;
    // Groups go first and the user last, as after setuid the process may no longer change its
    // groups. The hook and the chdir below then run with nobody's rights.
    if (options.unprivileged && geteuid() == 0
        && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
        _exit(125);
    // The hook sees, and may change, the environment the program gets.
    environ = const_cast<char**>(envp);
    if (options.before_exec)
        options.before_exec();
    if (chdir(folder.c_str()) != 0)
        _exit(126);
    execvp(argv[0], argv);
    _exit(127);
}

// A write to the program's input that finds it closed fails with EPIPE
// instead of raising SIGPIPE, which would end the test: the signal is
// held back for the write and taken if it came. The program's own
// disposition of SIGPIPE stays as it was.
ssize_t write_unsignalled(int fd, std::string_view bytes)
{
    // Blocking makes a SIGPIPE from the write wait as pending. It must be taken before the old
    // mask returns, or it would be delivered then; the zero timeout keeps this from waiting when
    // none came, as when SIGPIPE is ignored. errno is saved because the later calls may overwrite
    // it.
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    const int error = errno;
    if (put < 0 && error == EPIPE) {
        const timespec at_once{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &at_once);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return put;
}

// Reads what is there; returns false at the end of the stream.
bool drain(int fd, std::string& into)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        return false; // end of file, or EIO once a terminal's last user is gone
    }
}

} // namespace

std::string describe(const exit_result& result)
{
    if (result.timed_out)
        return "still running at the deadline, killed";
    if (result.exited)
        return "exited with status " + std::to_string(result.code);
    return std::string("ended by signal ") + strsignal(result.code);
}

bool exited_cleanly(const exit_result& result)
{
    return result.exited && result.code == 0;
}

void limit_file_size(rlim_t limit, bool ignore_limit_signal)
{
    // The hard limit goes down with the soft one, so an ordinary user's program can't raise it
    // again.
    const rlimit bound{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &bound) != 0)
        _exit(124);
    // An ignored signal stays ignored across exec, where a handler would be reset.
    if (ignore_limit_signal)
        std::signal(SIGXFSZ, SIG_IGN);
}

launch_options file_size_limit(rlim_t limit, bool ignore_limit_signal)
{
    launch_options options;
    options.before_exec = [limit, ignore_limit_signal] { limit_file_size(limit, ignore_limit_signal); };
    return options;
}

program::program(const fs::path& folder, launch_options options)
{
    check_launch(options);
    std::vector<char*> argv = command_argv(options.arguments);
    // Run as root, the program may become another user: nobody, or the
    // user a hook turns it into.
    if ((options.unprivileged || options.before_exec) && geteuid() == 0)
        argv[0] = const_cast<char*>(program_anyone_can_run());
    std::vector<std::string> environment = program_environment(options);
    std::vector<char*> envp = pointers_to(environment);
    if (options.link == link_kind::terminal) {
        winsize size{24, options.columns, 0, 0};
        pid_ = forkpty(&terminal_, nullptr, nullptr, &size);
        if (pid_ < 0)
            fail("forkpty");
        if (pid_ == 0)
            exec_program(folder, options, argv.data(), envp.data());
        set_nonblocking(terminal_);
        // One descriptor carries both directions here, so out_ equals terminal_ while input_ and
        // err_ stay -1.
        out_ = terminal_;
        return;
    }

    int in[2], out[2], err[2];
    // Close-on-exec drops the child's originals, while the copies dup2 makes stay open. Otherwise
    // the program would hold the writing end of its own input and never see its end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        fail("pipe2");
    pid_ = fork();
    if (pid_ < 0)
        fail("fork");
    if (pid_ == 0) {
        setsid();
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        exec_program(folder, options, argv.data(), envp.data());
    }
    // While the test held a writing end, reading the output would never reach its end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    input_ = in[1];
    out_ = out[0];
    err_ = err[0];
    set_nonblocking(input_);
    set_nonblocking(out_);
    set_nonblocking(err_);
}

program::~program()
{
    if (running_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    // The terminal is in two members; forgetting one keeps it from being closed twice.
    if (out_ == terminal_)
        out_ = -1;
    for (int fd : {input_, out_, err_, terminal_})
        if (fd >= 0)
            close(fd);
}

// Doesn't wait for room: what the program can't take yet stays queued for later pumps.
void program::send(std::string_view bytes)
{
    pending_input_.append(bytes);
    pump(0ms);
}

// Sends the queue before closing, as bytes still in it would be lost.
void program::close_input()
{
    while (!pending_input_.empty() && running_ && pump(50ms)) {
    }
    // Its output ended first: it ended, or will read no more.
    if (!pending_input_.empty())
        input_refused_ = true;
    pending_input_.clear();
    if (input_ >= 0)
        close(input_);
    input_ = -1;
}

// Without `block`, a program still running makes waitpid return 0 and nothing changes. Once it is
// reaped its pid may be reused, so running_ must be checked before a kill.
void program::reap(bool block)
{
    int status;
    pid_t done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (done != pid_)
        return;
    running_ = false;
    result_.exited = WIFEXITED(status);
    result_.code = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
}

// Waits at most `limit` for something to happen, then moves what bytes it
// can both ways. Returns false once the program's output has ended.
bool program::pump(std::chrono::milliseconds limit)
{
    std::vector<pollfd> wanted;
    if (out_ >= 0)
        wanted.push_back({out_, POLLIN, 0});
    if (err_ >= 0)
        wanted.push_back({err_, POLLIN, 0});
    if (wanted.empty())
        return false;
    int writer = terminal_ >= 0 ? terminal_ : input_;
    // Asked for only when something is queued: a pipe with room is ready at once, and poll would
    // then never wait.
    if (writer >= 0 && !pending_input_.empty())
        wanted.push_back({writer, POLLOUT, 0});

    if (poll(wanted.data(), wanted.size(), static_cast<int>(limit.count())) < 0 && errno != EINTR)
        fail("poll");
    for (const pollfd& entry : wanted) {
        if (entry.revents == 0)
            continue;
        if (entry.events == POLLOUT) {
            const ssize_t put = write_unsignalled(entry.fd, pending_input_);
            if (put > 0) {
                pending_input_.erase(0, static_cast<std::size_t>(put));
            } else if ((put < 0 && (errno == EPIPE || errno == EIO)) || (entry.revents & (POLLERR | POLLHUP))) {
                // Nobody reads any more: the program closed its input, or ended.
                pending_input_.clear();
                input_refused_ = true;
            }
            continue;
        }
        const bool is_err = entry.fd == err_;
        std::string bytes;
        const bool open = drain(entry.fd, bytes);
        (is_err ? err_ends_ : out_ends_).append(is_err ? errors_ : output_, bytes, !open);
        if (!open) {
            // The terminal also takes input, so it stays open until the destructor; its writing
            // entry may follow in this very loop.
            if (entry.fd != terminal_)
                close(entry.fd);
            (is_err ? err_ : out_) = -1;
        }
    }
    return out_ >= 0 || err_ >= 0;
}

bool program::wait_for(std::string_view text, std::chrono::milliseconds limit)
{
    const auto deadline = clock_type::now() + limit;
    for (;;) {
        // Searches from seen_ again on each round, so a text split between two reads is still
        // found.
        std::size_t found = output_.find(text, seen_);
        if (found != std::string::npos) {
            seen_ = found + text.size();
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
        if (left <= 0ms)
            return false;
        // The last bytes may come with the end of the output; then the loop turns once more to
        // find them.
        if (!pump(std::min(left, 20ms)) && output_.find(text, seen_) == std::string::npos)
            return false;
    }
}

void program::pump_for(std::chrono::milliseconds period)
{
    const auto deadline = clock_type::now() + period;
    while (clock_type::now() < deadline && pump(std::min(period, 20ms))) {
    }
}

bool program::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    for (auto waited = 0ms; waited < limit; waited += 10ms) {
        if (done())
            return true;
        pump_for(10ms);
    }
    return false;
}

exit_result program::wait_exit(std::chrono::milliseconds limit)
{
    const auto deadline = clock_type::now() + limit;
    // Keeps pumping while it waits, as a program blocked on a full pipe would never exit.
    while (running_) {
        reap(false);
        if (!running_)
            break;
        if (clock_type::now() >= deadline) {
            kill(pid_, SIGKILL);
            reap(true);
            result_.timed_out = true;
            break;
        }
        if (!pump(20ms)) {
            // Output has ended; give the process a moment to be reaped.
            usleep(1000);
        }
    }
    // Collects what the program wrote between the last pump and its end.
    pump(0ms);
    return result_;
}

transcript run_piped(const fs::path& folder, std::string_view input, std::chrono::milliseconds limit,
                     launch_options options)
{
    options.link = link_kind::pipes;
    program run(folder, std::move(options));
    run.send(input);
    run.close_input();
    exit_result ended = run.wait_exit(limit);
    return {ended, run.output(), run.errors(), run.input_refused()};
}

bool waiting_for_key(program& run)
{
    // Opens the program's side of the terminal to read its settings. O_NOCTTY keeps it from
    // becoming the tests' controlling terminal.
    const int side = open(ptsname(run.terminal()), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (side < 0)
        return false;
    const bool waiting = run.pump_until([side] {
        termios now{};
        return tcgetattr(side, &now) == 0 && !(now.c_lflag & (ICANON | ECHO));
    });
    close(side);
    return waiting;
}
