#include "records/record_open.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records/file_io.h"
#include "records/record_file.h"

namespace {

std::string& chosen_record_file()
{
    static std::string path = default_record_file;
    return path;
}

constexpr int file_mode = 0666; // the umask decides, as for any new file

// The open must not wait for a FIFO's other end; what follows it must
// wait as for any file.
bool make_blocking(int fd)
{
#ifdef F_SETFL
    return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
#else
    (void)fd;
    return true;
#endif
}

#ifdef S_ISVTX
// The folder that holds the file.
std::string folder_of(const std::string& path)
{
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// In a folder that others may write, anyone can put a link where the
// file should be and have this user's open empty or append to the
// file it points at; elsewhere a link is the owner's own doing (a class
// file linked on purpose). A folder that can't be looked at counts as
// shared.
bool in_shared_folder(const std::string& path)
{
    struct stat status{};
    return stat(folder_of(path).c_str(), &status) != 0 || (status.st_mode & (S_IWOTH | S_ISVTX)) != 0;
}
#else
bool in_shared_folder(const std::string&)
{
    return false; // Windows folders have neither mode bit, nor O_NOFOLLOW
}
#endif

} // namespace

void use_record_file(std::string path)
{
    chosen_record_file() = std::move(path);
}

const std::string& record_file_path()
{
    return chosen_record_file();
}

int open_record_file(int flags, std::string* why)
{
    return open_regular_file(record_file_path(), flags, why);
}

int open_regular_file(const std::string& path, int flags, std::string* why)
{
    if (in_shared_folder(path))
        flags |= O_NOFOLLOW;
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_BINARY, file_mode);
    if (fd < 0) {
        if (why)
            *why = std::strerror(errno);
        return -1;
    }
    struct stat status{};
    bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular || !make_blocking(fd)) {
        if (why)
            *why = regular ? std::strerror(errno) : "not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

bool clear_record_file()
{
    int fd = open_record_file(O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}
