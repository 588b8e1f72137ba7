/*
 * Shares a table's rows among workers, either as fixed blocks whose text is written in turn or as
 * one even part for each worker. Both ways take their number of workers from workers_for, so a
 * caller can size its per-worker results beforehand.
 */
#include "reports/rows_in_order.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "files/side_by_side.h"

namespace {

std::size_t workers_for(std::size_t count)
{
    // One worker a block up to the number of cores, and 1 for no rows or when the core count is
    // unknown (0).
    return std::clamp<std::size_t>((count + rows_a_block - 1) / rows_a_block, 1, std::max(1u, std::thread::hardware_concurrency()));
}

// Whose turn it is to write.
struct turns {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0; // the block written next
};

} // namespace

void write_rows_in_order(std::size_t count, const make_rows& make, const std::function<void(const std::string&)>& write)
{
    const std::size_t blocks = (count + rows_a_block - 1) / rows_a_block;
    const std::size_t workers = workers_for(count);
    turns shared;
    side_by_side(workers, [&](std::size_t worker) {
        std::string text;
        // With 3 workers, worker 1 makes blocks 1, 4, 7 and so on.
        for (std::size_t block = worker; block < blocks; block += workers) {
            text.clear();
            const std::size_t from = block * rows_a_block;
            make(from, std::min(count, from + rows_a_block), text);
            // Locked only after make, so that blocks are made at the same time and just the
            // writing waits.
            std::unique_lock<std::mutex> hold(shared.lock);
            shared.changed.wait(hold, [&] { return shared.next == block; });
            // Only the block whose turn it is gets here.
            write(text);
            ++shared.next;
            shared.changed.notify_all();
        }
    });
}

std::size_t parts_to_measure(std::size_t count)
{
    return workers_for(count);
}

void measure_rows(std::size_t count, const std::function<void(std::size_t from, std::size_t to, std::size_t worker)>& measure)
{
    const std::size_t workers = workers_for(count);
    // Rounded up so no row is left over; the min calls keep the last part within count.
    const std::size_t part = (count + workers - 1) / workers;
    side_by_side(workers, [&](std::size_t worker) {
        const std::size_t from = std::min(count, worker * part);
        measure(from, std::min(count, from + part), worker);
    });
}
