#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

// Work that may run on several cores: the history's reader, the reports'
// chunks of the record file and the import share these.

// How many pieces of work are worth running at once here: the cores, at
// most four, as more read no faster.
std::size_t cores_for_work();

// Calls work(0) to work(count - 1), each on a thread of its own but the
// first, which runs on the caller's, and returns when all have ended. The
// work must not throw.
void side_by_side(std::size_t count, const std::function<void(std::size_t)>& work);

// Blocks of bytes made on one thread and used on another in their order,
// so that making the next overlaps using the last (reading a file while
// writing another): fill(block) fills a block on a thread of its own, an
// empty block being the last; use(block) takes each on the caller's
// thread, and returns false to stop. At most `blocks` are filled and not
// yet used. Returns when both have ended. Neither may throw.
using block_filler = std::function<void(std::vector<unsigned char>&)>;
using block_user = std::function<bool(std::span<const unsigned char>)>;
void fill_while_using(std::size_t blocks, const block_filler& fill, const block_user& use);

// Work in rounds on `count` threads that last through all the rounds, the
// first the caller's: step(worker, round) runs for every worker from 0 to
// count - 1 side by side, round after round from 0, until last(round),
// asked once every step of a round has ended, says that round was the
// last. A thread started for each round would cost more than a small
// round's work. Neither may throw.
using round_step = std::function<void(std::size_t worker, std::size_t round)>;
void in_rounds(std::size_t count, const round_step& step, const std::function<bool(std::size_t round)>& last);
