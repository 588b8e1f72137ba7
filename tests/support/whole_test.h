#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/driver.h"

// One whole test as a pupil types it, with the clock fixed by a library
// preloaded into the program (support/fixed_clock.cpp), so that its
// questions are always those below. They are the C library's for that
// second, so it runs against the native program only. A test program
// that includes this defines SUMDRILL_FIXED_CLOCK, the library's path.

// The questions of 2023-11-14 22:13:20 UTC, and what the pupil types.
inline const char* const whole_test_typed = "2\n"
                                            "37\n"              // 41-4: right at once, 10 points
                                            "25\n26\n"          // 32-6: right at the second try, 7
                                            "15\nabc 16\n16\n"  // 26-10: at the third, after text (a wrong try), 5
                                            "12\n10\n9\n"       // 8+3: missed, 0
                                            "1\n3\n-2\n"        // 9-7: missed, 0
                                            "5\n"               // 12-7: right, 10
                                            "41\n"              // 44-3: right, 10
                                            "21\n20\n"          // 18+2: at the second try, 7
                                            "33\n35\n34\n"      // 30+4: at the third try, 5
                                            "42\n"              // 26+16: right, 10
                                            "Wang 4711 class3\n" // the student information
                                            "0\n";

// The program's options for it, in the time zone of Beijing (as a POSIX
// rule, which needs no zone files).
inline launch_options fixed_clock_options(std::vector<std::string> arguments = {})
{
    launch_options fixed_clock;
    fixed_clock.arguments = std::move(arguments);
    fixed_clock.environment = {{"TZ", "CST-8"}};
    fixed_clock.before_exec = [] {
        setenv("LC_ALL", std::string_view(SUMDRILL_TEST_ENCODING) == "UTF-8" ? "C.UTF-8" : "C", 1);
        setenv("LD_PRELOAD", SUMDRILL_FIXED_CLOCK, 1);
        // A sanitizer build wants its runtime first; the clock comes first.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    };
    return fixed_clock;
}
