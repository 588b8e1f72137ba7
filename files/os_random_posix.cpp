/*
 * Loops over getrandom, which may give fewer bytes than asked or be interrupted by a signal.
 */
#include "files/os_random.h"

#include <cerrno>

#include <sys/random.h>

bool os_random(unsigned char* bytes, std::size_t size)
{
    while (size != 0) {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}
