#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <vector>

#include "records/record_file.h"
#include "files/side_by_side.h"
#include "reports/results.h"

// A large file's records are worked on by several cores, each reading its
// own chunks through a reader of its own: the system's copy of the file
// into memory, which takes a third of a single core's time, is then shared
// out as well.

namespace {

// About 1 MiB: 8 of the reader's blocks of 630 records.
constexpr std::uint64_t chunk_records = 5040;

// What the workers share: whose turn it is to hand on, and where the file
// was found to end.
struct chunk_turns {
    std::mutex lock;
    std::condition_variable changed;
    std::uint64_t turn = 0; // the chunk whose worker hands on next
    std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    reading outcome;
};

// Reads chunk `chunk` whole, or up to the end of the file. Returns false
// when it ended there.
bool read_chunk(record_reader& file, std::uint64_t chunk, std::size_t worker, const chunk_work& work)
{
    if (!file.seek_record(chunk * chunk_records))
        return false;
    std::uint64_t got = 0;
    while (got < chunk_records) {
        std::span<const unsigned char> block = file.next_records();
        if (block.empty())
            return false;
        block = block.first(std::min<std::size_t>(block.size(), (chunk_records - got) * record_size));
        work(worker, block, chunk * chunk_records + got);
        got += block.size() / record_size;
    }
    return true;
}

void run_worker(const std::string& path, std::size_t worker, std::size_t workers, chunk_turns& shared,
                const chunk_work& work, const std::function<void(std::size_t)>& in_order)
{
    record_reader file(path);
    const bool opened = file.open_to_read();
    for (std::uint64_t chunk = worker;; chunk += workers) {
        {
            const std::lock_guard<std::mutex> hold(shared.lock);
            if (chunk > shared.last)
                return;
        }
        const bool whole = opened && read_chunk(file, chunk, worker, work);
        std::unique_lock<std::mutex> hold(shared.lock);
        shared.changed.wait(hold, [&] { return shared.turn == chunk || chunk > shared.last; });
        if (chunk > shared.last)
            return;
        if (!whole) {
            // The first chunk to meet the end, in the file's order, is the
            // last: chunks after it were read when the file had grown.
            shared.last = chunk;
            shared.outcome.failed = file.failed();
            shared.outcome.short_tail = file.short_tail();
        }
        if (in_order) {
            // Only the chunk whose turn it is gets here.
            hold.unlock();
            in_order(worker);
            hold.lock();
        }
        ++shared.turn;
        shared.changed.notify_all();
    }
}

} // namespace

reading read_record_chunks(const std::string& path, const chunk_work& work,
                           const std::function<void(std::size_t worker)>& in_order)
{
    chunk_turns shared;
    shared.outcome.file = path;
    {
        record_reader file(path);
        if (!file.open_to_read()) {
            shared.outcome.failed = file.failed();
            return shared.outcome;
        }
    }
    // No more workers than chunks: a small file is one worker's.
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(path, unknown);
    const std::uint64_t chunks = unknown ? cores_for_work() : size / (chunk_records * record_size) + 1;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(cores_for_work(), chunks));
    side_by_side(count, [&](std::size_t worker) { run_worker(path, worker, count, shared, work, in_order); });
    return shared.outcome;
}
