/*
 * Opens the record file through the shared check, and empties it by opening it with truncation and
 * closing it again.
 */
#include "records/record_open.h"

#include <fcntl.h>
#include <unistd.h>

#include "files/checked_open.h"
#include "records/record_file.h"

int open_record_file(const std::string& path, int flags, failure* why)
{
    return open_checked_file(path, flags, why);
}

bool clear_record_file(const std::string& path)
{
    int fd = open_record_file(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}
