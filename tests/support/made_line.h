#pragma once

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/driver.h"

// The page says when it was made. Its tests fix the clock with a library
// preloaded into the program (support/fixed_clock.cpp), in the time zone
// of Beijing, so that the line is always the same; a test program that
// includes this defines SUMDRILL_FIXED_CLOCK, the library's path.

// The minute support/fixed_clock.cpp's second is in Beijing.
inline const std::string fixed_made_time = "2023-11-15 06:13";

// `environment` with the clock fixed, for the native program.
inline std::vector<environment_entry> with_fixed_clock(std::vector<environment_entry> environment)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.emplace_back("TZ", "CST-8");
    environment.emplace_back("LD_PRELOAD", SUMDRILL_FIXED_CLOCK);
    // A sanitizer build wants its runtime first; the clock comes first.
    environment.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    return environment;
}

// The page of a program whose clock can't be fixed (the Windows one under
// wine) with the time of its line as the fixed clock's, once the line is
// seen to hold a date and a minute; unchanged when it holds none.
inline std::string with_fixed_made_time(const std::string& page)
{
    static const std::regex made(R"(<p class="made">[^<0-9]*(\d{4}-\d\d-\d\d \d\d:\d\d))");
    std::smatch found;
    if (!std::regex_search(page, found, made))
        return page;
    std::string fixed = page;
    fixed.replace(static_cast<std::size_t>(found.position(1)), static_cast<std::size_t>(found.length(1)), fixed_made_time);
    return fixed;
}
