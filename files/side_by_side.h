#pragma once

#include <cstddef>
#include <functional>

// Work that may run on several cores: the history's reader and the
// reports' chunks of the record file share these.

// How many pieces of work are worth running at once here: the cores, at
// most four, as more read no faster.
std::size_t cores_for_work();

// Calls work(0) to work(count - 1), each on a thread of its own but the
// first, which runs on the caller's, and returns when all have ended. The
// work must not throw.
void side_by_side(std::size_t count, const std::function<void(std::size_t)>& work);
