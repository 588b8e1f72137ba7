#pragma once

// How the record file may be opened: what the appender, the reader and the
// clearing share, on Linux and on Windows alike.

#include <string>

#include "files/failure.h"

// Opens the record file at `path`, which has to be a regular file: on a FIFO the
// open or the first read would wait for ever, and a device holds no
// records. In a shared folder it must not be a symbolic link either.
// Returns the descriptor, or -1, with the reason in `why` when it is
// given.
int open_record_file(const std::string& path, int flags, failure* why = nullptr);
