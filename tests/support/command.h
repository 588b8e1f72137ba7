#pragma once

#include <string>
#include <string_view>
#include <vector>

// The program under test is the one built with the tests, unless the
// environment variable SUMDRILL_TEST_COMMAND gives a command line for
// another, in words parted by spaces (no quoting), such as
//   SUMDRILL_TEST_COMMAND="wine /path/to/build-windows/sumdrill.exe"
// A command for a .exe is the Windows program, whose text-mode output
// ends its lines in CR LF: its output goes through line_ends below, so
// the same transcripts hold for both.
bool native_program();

// The locale the program runs in, as its LC_ALL: that of the environment
// variable SUMDRILL_TEST_LOCALE, else C. CTest runs the pipe transcripts
// in C and again in C.UTF-8 (see tests/CMakeLists.txt).
std::string test_locale();

// True when the program under test is the Windows one (a .exe under wine).
bool windows_program();

// The command line that starts the program under test, with `arguments`
// after its name, ended by a null pointer. Made before a fork, as the
// child may only exec.
std::vector<char*> command_argv(const std::vector<std::string>& arguments = {});

// The program built with the tests as any user can start it, for a run
// as another user than the tests'. The build may stand where only its
// owner gets in (a checkout under /root, mode 700), so this is a copy of
// it in a folder of the temporary folder that anyone may enter, made at
// the first call and removed when the tests end.
const char* program_anyone_can_run();

// One output stream of the program as the tests compare it. From the
// Windows program the CR before each LF is stripped, and an LF that comes
// without its CR is marked, as it would mean that the stream is not in
// text mode, so that no transcript matches. Other bytes are kept as they
// come, and from the native program every byte is.
class line_ends {
public:
    // Appends `bytes` to `into`; `ended` once the stream has ended.
    void append(std::string& into, std::string_view bytes, bool ended);

private:
    bool held_cr_ = false; // a CR that may be the start of a CR LF
};

// For a GoogleTest case that needs what only the native program can be
// given: a pseudo-terminal, another user, or a hook before it starts
// (limits, signal dispositions). The driver refuses those to another
// program.
#define SKIP_UNLESS_NATIVE_PROGRAM()                                                        \
    do {                                                                                    \
        if (!native_program())                                                              \
            GTEST_SKIP() << "needs the program built with the tests, not SUMDRILL_TEST_COMMAND"; \
    } while (false)
