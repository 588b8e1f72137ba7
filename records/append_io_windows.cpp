#include "records/append_io.h"

#include <cstdint>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "records/record_file.h"

namespace {

HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A Windows lock bars every other handle from the bytes it covers: it
// covers one byte far past any record.
bool lock_byte(HANDLE file, DWORD flags)
{
    OVERLAPPED far_byte{};
    far_byte.Offset = 0xfffffffe;
    far_byte.OffsetHigh = 0x7fffffff;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &far_byte) != 0;
}

// Waits for the lock through its own handle of the file, which it closes;
// the lock stays with the file, which the append's handle keeps open.
DWORD WINAPI wait_for_lock(void* own_handle)
{
    HANDLE file = static_cast<HANDLE>(own_handle);
    const bool locked = lock_byte(file, 0);
    CloseHandle(file);
    return locked ? 1 : 0;
}

} // namespace

// The append's own handle, with append-only access: each write goes to the
// end of the file whole, as with O_APPEND, so that the lock is needed only
// for the cut back. The lock needs read access, as "a+" has.
int open_for_append()
{
    return open_for_append(record_file_path(), nullptr);
}

int open_for_append(const std::string& path, std::string* why)
{
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (why)
            *why = "can't be opened (error " + std::to_string(GetLastError()) + ")";
        return -1;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        if (why)
            *why = "not a regular file";
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        if (why)
            *why = "can't be opened";
    }
    return fd;
}

// Waits for the record file's lock at most lock_wait_seconds. Returns true
// when it is held. A wait in LockFileEx has no time limit, and wine does
// not finish an overlapped one, so the wait runs on a thread of its own;
// at the bound it is cancelled, or left to end when the lock is given
// back, with a handle of its own that closing the append's does not pull
// from under it.
bool lock_for_append(int fd)
{
    HANDLE file = handle_of(fd);
    if (lock_byte(file, LOCKFILE_FAIL_IMMEDIATELY))
        return true;
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    HANDLE waiter = CreateThread(nullptr, 0, wait_for_lock, own, 0, nullptr);
    if (waiter == nullptr) {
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

std::uint64_t file_size(int fd)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(handle_of(fd), &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

ssize_t write_at_end(int fd, const unsigned char* bytes, std::size_t size)
{
    OVERLAPPED at_end{};
    at_end.Offset = 0xffffffff;
    at_end.OffsetHigh = 0xffffffff;
    DWORD written = 0;
    if (!WriteFile(handle_of(fd), bytes, static_cast<DWORD>(size), &written, &at_end) && written == 0)
        return -1;
    return static_cast<ssize_t>(written);
}

// Takes back the `written` bytes that a short append left after the
// file's first `before` bytes, unless something has been appended after
// them since. The append's handle may not truncate, so a second one does.
void cut_back(int fd, std::uint64_t before, ssize_t written)
{
    if (file_size(fd) != before + static_cast<std::uint64_t>(written))
        return;
    HANDLE writer = ReOpenFile(handle_of(fd), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writer == INVALID_HANDLE_VALUE)
        return;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(before);
    SetFileInformationByHandle(writer, FileEndOfFileInfo, &end, sizeof end);
    CloseHandle(writer);
}
