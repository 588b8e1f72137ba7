#pragma once

// What the record file and the import share of the system's file calls,
// on Linux and on Windows alike.

#include <cstddef>

#include <fcntl.h>
#include <sys/types.h>

#ifndef O_BINARY
#define O_BINARY 0
#endif
#if !defined O_CLOEXEC && defined O_NOINHERIT
#define O_CLOEXEC O_NOINHERIT // the Windows runtime's name for it
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0 // Windows opens no FIFO in a folder
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif

// Reads until `size` bytes or the end of the file. Returns the bytes read,
// or -1 when a read fails.
ssize_t read_fully(int fd, unsigned char* buffer, std::size_t size);
