#include "files/append_io.h"

#include <cstdint>

#include <fcntl.h>
#include <io.h>
#include <windows.h>


namespace {

HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A Windows lock bars every other handle from the bytes it covers: it
// covers one byte far past any record.
OVERLAPPED far_byte()
{
    OVERLAPPED region{};
    region.Offset = 0xfffffffe;
    region.OffsetHigh = 0x7fffffff;
    return region;
}

bool lock_byte(HANDLE file, DWORD flags)
{
    OVERLAPPED region = far_byte();
    return LockFileEx(file, flags, 0, 1, 0, &region) != 0;
}

struct lock_wait {
    HANDLE file;
    DWORD flags;
};

// Waits for the lock through its own handle of the file, which it closes;
// the lock stays with the file, which the append's handle keeps open.
DWORD WINAPI wait_for_lock(void* waiting)
{
    const lock_wait wait = *static_cast<lock_wait*>(waiting);
    delete static_cast<lock_wait*>(waiting);
    const bool locked = lock_byte(wait.file, wait.flags);
    CloseHandle(wait.file);
    return locked ? 1 : 0;
}

// Waits for the record file's lock at most lock_wait_seconds. Returns true
// when it is held. A wait in LockFileEx has no time limit, and wine does
// not finish an overlapped one, so the wait runs on a thread of its own;
// at the bound it is cancelled, or left to end when the lock is given
// back, with a handle of its own that closing the append's does not pull
// from under it.
bool lock_in_time(int fd, DWORD flags)
{
    HANDLE file = handle_of(fd);
    if (lock_byte(file, flags | LOCKFILE_FAIL_IMMEDIATELY))
        return true;
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    // The waiter's own, as it may outlive this call.
    auto* wait = new lock_wait{own, flags};
    HANDLE waiter = CreateThread(nullptr, 0, wait_for_lock, wait, 0, nullptr);
    if (waiter == nullptr) {
        delete wait;
        CloseHandle(own);
        return false;
    }
    if (WaitForSingleObject(waiter, lock_wait_seconds * 1000) != WAIT_OBJECT_0) {
        CancelSynchronousIo(waiter);
        WaitForSingleObject(waiter, 100);
    }
    DWORD locked = 0;
    if (!GetExitCodeThread(waiter, &locked) || locked == STILL_ACTIVE)
        locked = 0;
    CloseHandle(waiter);
    return locked == 1;
}

} // namespace

// The append's own handle, with append-only access: each write goes to the
// end of the file whole, as with O_APPEND. Windows has no links that a
// pupil could plant, and its folders no group to share a file with. The lock needs read access, as "a+" has.
int open_for_append(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_BINARY);
    if (fd < 0)
        CloseHandle(file);
    return fd;
}

bool lock_for_append(int fd)
{
    return lock_in_time(fd, LOCKFILE_EXCLUSIVE_LOCK);
}

bool lock_for_reading(int fd)
{
    return lock_in_time(fd, 0);
}

void unlock(int fd)
{
    OVERLAPPED region = far_byte();
    (void)UnlockFileEx(handle_of(fd), 0, 1, 0, &region);
}

lock_look lock_shared_at_once(int fd)
{
    OVERLAPPED region = far_byte();
    if (LockFileEx(handle_of(fd), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region))
        return lock_look::taken;
    return GetLastError() == ERROR_LOCK_VIOLATION ? lock_look::held : lock_look::no_locks;
}

std::uint64_t file_size(int fd)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(handle_of(fd), &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

// An offset of all ones writes at the end of the file, and the handle's
// pointer is then the end of this write.
ssize_t write_at_end(int fd, const unsigned char* bytes, std::size_t size, std::uint64_t& landed_at)
{
    OVERLAPPED at_end{};
    at_end.Offset = 0xffffffff;
    at_end.OffsetHigh = 0xffffffff;
    DWORD written = 0;
    landed_at = 0;
    if (!WriteFile(handle_of(fd), bytes, static_cast<DWORD>(size), &written, &at_end) && written == 0)
        return -1;
    LARGE_INTEGER zero{};
    LARGE_INTEGER end{};
    if (SetFilePointerEx(handle_of(fd), zero, &end, FILE_CURRENT) && end.QuadPart >= static_cast<LONGLONG>(written))
        landed_at = static_cast<std::uint64_t>(end.QuadPart) - written;
    return static_cast<ssize_t>(written);
}

// The append's handle may not truncate, so a second one does.
bool cut_to(int fd, std::uint64_t size)
{
    HANDLE writer = ReOpenFile(handle_of(fd), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writer == INVALID_HANDLE_VALUE)
        return false;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    const bool cut = SetFileInformationByHandle(writer, FileEndOfFileInfo, &end, sizeof end) != 0;
    CloseHandle(writer);
    return cut;
}
