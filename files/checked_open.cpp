#include "files/checked_open.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_io.h"

namespace {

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
// The folder that holds what `path` names.
std::string folder_of(const std::string& path)
{
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A folder where someone but this user and root may make a name: one a
// group or all may write, a sticky one, or another user's. There anyone
// can put a link where a file should be and have this user's open empty
// or append to the file it points at; elsewhere a link is the owner's own
// doing (a class file linked on purpose). A folder that can't be looked at
// counts as shared.
bool shared_folder(const std::string& folder)
{
    struct stat status{};
    if (stat(folder.c_str(), &status) != 0)
        return true;
    return (status.st_mode & (S_IWGRP | S_IWOTH | S_ISVTX)) != 0 || (status.st_uid != 0 && status.st_uid != geteuid());
}

// True when a folder on the way to the last part of `path` is a link in a
// shared folder, which O_NOFOLLOW does not look at.
bool through_shared_link(const std::string& path)
{
    for (std::string::size_type slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat status{};
        if (lstat(part.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && shared_folder(folder_of(part)))
            return true;
    }
    return false;
}

// A record file made in a folder that its group may write, such as a
// class folder, is for the whole group: the umask would keep the other
// pupils out.
void share_with_group(int fd, const std::string& path)
{
    struct stat folder{};
    struct stat file{};
    if (stat(folder_of(path).c_str(), &folder) == 0 && (folder.st_mode & S_IWGRP) != 0 && fstat(fd, &file) == 0)
        (void)fchmod(fd, (file.st_mode & 07777) | S_IRGRP | S_IWGRP);
}
#else
bool shared_folder(const std::string&)
{
    return false; // Windows folders have neither mode bit, nor O_NOFOLLOW
}

std::string folder_of(const std::string&)
{
    return {};
}

bool through_shared_link(const std::string&)
{
    return false;
}

void share_with_group(int, const std::string&) {}
#endif

// Opens `path`, creating it with O_CREAT in `flags` when it is missing;
// a file this open made is shared with the folder's group.
int open_or_create(const std::string& path, int flags)
{
    const int plain = flags & ~(O_CREAT | O_EXCL);
    int fd = ::open(path.c_str(), plain, file_mode);
    if (fd >= 0 || errno != ENOENT || (flags & O_CREAT) == 0)
        return fd;
    fd = ::open(path.c_str(), plain | O_CREAT | O_EXCL, file_mode);
    if (fd >= 0) {
        share_with_group(fd, path);
        return fd;
    }
    // Made by another program just now, or a link to a missing file, which
    // the owner's create follows as ever.
    return errno == EEXIST ? ::open(path.c_str(), flags, file_mode) : -1;
}

} // namespace

int open_checked_file(const std::string& path, int flags, failure* why)
{
    int fd = -1;
    if (through_shared_link(path)) {
        errno = ELOOP; // as O_NOFOLLOW refuses a link at the end
    } else {
        if (shared_folder(folder_of(path)))
            flags |= O_NOFOLLOW;
        fd = open_or_create(path, flags | O_NONBLOCK | O_CLOEXEC | O_BINARY);
    }
    if (fd < 0) {
        if (why)
            *why = failure(std::strerror(errno));
        return -1;
    }
    struct stat status{};
    bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular || !make_blocking(fd)) {
        if (why)
            *why = failure(regular ? std::strerror(errno) : "not a regular file");
        ::close(fd);
        return -1;
    }
    return fd;
}
