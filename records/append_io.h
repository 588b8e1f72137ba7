#pragma once

// The system calls of an append, each platform's in a file of its own
// (append_io_posix.cpp, append_io_windows.cpp).

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

// Opens the record file for appending, creating it when it is missing.
// Returns the descriptor, or -1.
int open_for_append();

// The same for another file of the program's, such as the history, with
// the reason in `why` when it can't be opened.
int open_for_append(const std::string& path, std::string* why);

// A lock that another program keeps for ever (a reader's flock, or a
// program stopped while it holds it) must not keep a pupil's record from
// the file: after this long the append goes on without it.
inline constexpr int lock_wait_seconds = 5;

// Waits for the record file's lock at most lock_wait_seconds. Returns true
// when it is held.
bool lock_for_append(int fd);

std::uint64_t file_size(int fd);

// Writes at the end of the file. Returns the bytes written, or -1.
ssize_t write_at_end(int fd, const unsigned char* bytes, std::size_t size);

// Takes back the `written` bytes that a short append left after the
// file's first `before` bytes, unless something has been appended after
// them since.
void cut_back(int fd, std::uint64_t before, ssize_t written);
