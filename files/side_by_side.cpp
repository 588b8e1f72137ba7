/*
 * Runs work on threads in three ways: once for each piece, as a filler and a user passing blocks,
 * and in repeated rounds. Each function joins the threads it started before it returns, so these
 * may refer to its locals. The filler and the user trade block pointers through two queues under
 * one mutex; the round workers share plain variables that change only while all of them wait at a
 * barrier.
 */
#include "files/side_by_side.h"

#include <algorithm>
#include <barrier>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

std::size_t cores_for_work()
{
    // hardware_concurrency may give 0 when the number is unknown, which becomes 1 here.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

void side_by_side(std::size_t count, const std::function<void(std::size_t)>& work)
{
    std::vector<std::thread> others;
    others.reserve(count);
    for (std::size_t i = 1; i < count; ++i)
        others.emplace_back(work, i);
    if (count != 0)
        work(0);
    for (std::thread& other : others)
        other.join();
}

namespace {

// The blocks of fill_while_using, each either free or filled, and whether
// the using has ended.
struct handed_blocks {
    // Guards both queues and stopped, not the bytes: a block belongs to the thread that has taken
    // it out of a queue.
    std::mutex guard;
    std::condition_variable changed;
    std::deque<std::vector<unsigned char>*> free;
    std::deque<std::vector<unsigned char>*> filled;
    bool stopped = false;
};

void fill_blocks(handed_blocks& blocks, const block_filler& fill)
{
    for (bool last = false; !last;) {
        std::vector<unsigned char>* block = nullptr;
        {
            std::unique_lock lock(blocks.guard);
            blocks.changed.wait(lock, [&] { return blocks.stopped || !blocks.free.empty(); });
            if (blocks.stopped)
                return;
            block = blocks.free.front();
            blocks.free.pop_front();
        }
        fill(*block);
        // Read before the block is handed over, as the user may hold it after that.
        last = block->empty();
        const std::lock_guard lock(blocks.guard);
        blocks.filled.push_back(block);
        blocks.changed.notify_all();
    }
}

} // namespace

void fill_while_using(std::size_t blocks, const block_filler& fill, const block_user& use)
{
    std::vector<std::vector<unsigned char>> made(std::max<std::size_t>(blocks, 1));
    handed_blocks handed;
    for (std::vector<unsigned char>& block : made)
        handed.free.push_back(&block);
    std::thread filler(fill_blocks, std::ref(handed), std::cref(fill));
    for (bool going = true; going;) {
        std::vector<unsigned char>* block = nullptr;
        {
            std::unique_lock lock(handed.guard);
            handed.changed.wait(lock, [&] { return !handed.filled.empty(); });
            block = handed.filled.front();
            handed.filled.pop_front();
        }
        // An empty block ends the loop without reaching use. When use returns false, the filler
        // may be busy with one more block; it sees stopped at its next wait.
        going = !block->empty() && use(*block);
        const std::lock_guard lock(handed.guard);
        handed.free.push_back(block);
        handed.stopped = !going;
        handed.changed.notify_all();
    }
    filler.join();
}

void in_rounds(std::size_t count, const round_step& step, const std::function<bool(std::size_t round)>& last)
{
    std::size_t round = 0;
    bool ended = false;
    // The barrier's end of a round happens before every worker goes on, so
    // that all see its round and its end.
    std::barrier round_end(static_cast<std::ptrdiff_t>(std::max<std::size_t>(count, 1)), [&]() noexcept {
        ended = last(round);
        ++round;
    });
    const auto work = [&](std::size_t worker) {
        while (!ended) {
            step(worker, round);
            round_end.arrive_and_wait();
        }
    };
    std::vector<std::thread> others;
    for (std::size_t i = 1; i < count; ++i)
        others.emplace_back(work, i);
    // Runs even for a count of 0, which is why the barrier expects at least one.
    work(0);
    for (std::thread& other : others)
        other.join();
}
