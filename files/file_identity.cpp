/*
 * Turns a descriptor or a path into a pair of numbers that can be compared. On Windows a path is
 * opened first, as the call used needs a handle; elsewhere stat answers for the path itself, so
 * the file need not be readable.
 */
#include "files/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#ifdef _WIN32
std::optional<file_identity> identity_of(int fd)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info))
        return std::nullopt;
    // The index comes in two halves: high 1 and low 2 make 0x100000002.
    return file_identity{info.dwVolumeSerialNumber,
                         (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<file_identity> identity_of(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_BINARY);
    if (fd < 0)
        return std::nullopt;
    std::optional<file_identity> identity = identity_of(fd);
    ::close(fd);
    return identity;
}
#else
namespace {

file_identity identity_of(const struct stat& status)
{
    return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

} // namespace

std::optional<file_identity> identity_of(int fd)
{
    struct stat status{};
    if (fstat(fd, &status) != 0)
        return std::nullopt;
    return identity_of(status);
}

std::optional<file_identity> identity_of(const std::string& path)
{
    struct stat status{};
    // stat follows links, so a link has the identity of the file it points at.
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return identity_of(status);
}
#endif
