// Preloaded into the program under test (LD_PRELOAD) where a transcript
// must not depend on the clock: every reading of the calendar clock is the
// same second, so a test seeds its questions alike in every run, and the
// steady clock moves by a known step at each reading, 0.1 s longer each
// time (0.8 s, 0.9 s, ...), so that the seconds the program measures are
// known too. The system's randomness gives 01 02 03 ..., so that the id of
// a test is known. The program itself has no hook for this.

#include <cstddef>
#include <ctime>

#include <sys/types.h>

namespace {

constexpr std::time_t fixed = 1700000000; // 2023-11-14 22:13:20 UTC

long steady_readings = 0;
long steady_tenths = 0;

} // namespace

extern "C" std::time_t time(std::time_t* when) noexcept
{
    if (when)
        *when = fixed;
    return fixed;
}

extern "C" int clock_gettime(clockid_t clock, timespec* now) noexcept
{
    if (clock == CLOCK_REALTIME) {
        *now = {fixed, 0};
        return 0;
    }
    if (steady_readings++ > 0)
        steady_tenths += 6 + steady_readings;
    *now = {steady_tenths / 10, steady_tenths % 10 * 100000000};
    return 0;
}

extern "C" ssize_t getrandom(void* buffer, std::size_t size, unsigned int) noexcept
{
    static unsigned char next = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = ++next;
    return static_cast<ssize_t>(size);
}
