/*
 * Gathers short reads into one buffer, going on after a signal's interruption.
 */
#include "files/file_io.h"

#include <cerrno>

#include <unistd.h>

ssize_t read_fully(int fd, unsigned char* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // Less than size here means that the file ended.
    return static_cast<ssize_t>(done);
}
