#pragma once

// How a file of the program's may be opened where others may make names
// beside it: what the record file, the history and the notes share.

#include <string>

#include "files/failure.h"

// Opens `path`, which has to be a regular file: on a FIFO the open or the
// first read would wait for ever, and a device holds no data. A link on
// the way to it, in a shared folder (one a group or all may write, a
// sticky one, or another user's), is refused as one at its end is; a file
// it creates in a folder that the group may write is made writable by
// that group. Returns the descriptor, or -1, with the reason in `why`
// when it is given.
int open_checked_file(const std::string& path, int flags, failure* why = nullptr);
