// Preloaded into the program under test (LD_PRELOAD) where a transcript
// must not depend on the clock: every reading of it is the same second, so
// a test seeds its questions alike in every run. The program itself has
// no hook for this.

#include <ctime>

extern "C" std::time_t time(std::time_t* when) noexcept
{
    constexpr std::time_t fixed = 1700000000; // 2023-11-14 22:13:20 UTC
    if (when)
        *when = fixed;
    return fixed;
}
