#include "app/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool output_was_missing = false;

extern "C" void check_output()
{
    // The last of the output may still be in the buffer.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return;
    std::fputs("sumdrill: can not write standard output\n", stderr);
    std::_Exit(1);
}

} // namespace

void open_missing_standard_streams()
{
#ifndef _WIN32
    // A new descriptor is the lowest free one, so each closed one is
    // filled in turn. The Windows runtime keeps the first three for its
    // standard streams even when they have no handle.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            output_was_missing = true;
        int null = open("/dev/null", O_RDWR);
        if (null != fd) {
            std::fputs("sumdrill: can not open /dev/null\n", stderr);
            std::_Exit(1);
        }
    }
#endif
}

void check_output_at_exit()
{
    // Registered first, so it runs after every other handler and still
    // sees what they wrote.
    std::atexit(check_output);
}

bool started_without_output()
{
    return output_was_missing;
}
