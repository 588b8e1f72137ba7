#pragma once

// The system calls of an append, each platform's in a file of its own
// (append_io_posix.cpp, append_io_windows.cpp). They take the file by
// its descriptor or its path, so that any file kept by the record file's
// rules can use them.

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

// Opens `path` for appending, creating it when it is missing, by the
// rules of checked_open.h. Returns the descriptor, or -1.
int open_for_append(const std::string& path);

// A lock that another program keeps for ever (a reader's flock, or a
// program stopped while it holds it) must not keep a pupil's record from
// the file: after this long the append goes on without it.
inline constexpr int lock_wait_seconds = 5;

// Waits for the file's lock at most lock_wait_seconds. Returns true when
// it is held; it is given back when the descriptor is closed.
bool lock_for_append(int fd);

// The same wait for a lock shared with other readers, which an append in
// progress holds off: once it is held, every append that began before
// has ended. A reader takes it for a moment, to learn how far the file
// holds whole appends.
bool lock_for_reading(int fd);

// Gives back the lock of lock_for_append or lock_for_reading.
void unlock(int fd);

// A reader's look at the lock, taken shared without waiting: an append
// holds it from its write to its close, so while the look holds it no
// append is under way and every one before it is whole.
enum class lock_look {
    taken,    // held shared now: give it back with unlock
    held,     // an appender holds it
    no_locks, // the file system has none
};
lock_look lock_shared_at_once(int fd);

// The size of any open file, 0 when it can't be told.
std::uint64_t file_size(int fd);

// Writes at the end of the file in one write, which programs appending at
// once never mix. Returns the bytes written, or -1, and where the first
// of them landed in `landed_at`.
ssize_t write_at_end(int fd, const unsigned char* bytes, std::size_t size, std::uint64_t& landed_at);

// Cuts the file back to its first `size` bytes. Only under the lock.
bool cut_to(int fd, std::uint64_t size);

// Takes back a write that write_at_end() put `written` bytes of at
// `landed_at`, and that is not to stay (short, or out of its place), when
// nothing came after it: what came after would go with it. Only under the
// lock.
inline void take_back(int fd, std::uint64_t landed_at, ssize_t written)
{
    if (written > 0 && file_size(fd) == landed_at + static_cast<std::uint64_t>(written))
        (void)cut_to(fd, landed_at);
}
