#include "records/record_file.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

#include "files/append_io.h"
#include "records/import_note.h"
#include "records/kept_records.h"

namespace {

// The zero bytes that bring a file of `size` bytes to a whole number of
// records, so that a record appended after them stands in its place even
// when the file ends in a piece of one.
std::size_t padding_for(std::uint64_t size)
{
    return static_cast<std::size_t>((record_size - size % record_size) % record_size);
}

// One write moves at most 2 GiB - 4 KiB on Linux; a write of whole records
// stays well below it.
constexpr std::size_t most_in_one_write = record_size * (std::size_t{1} << 22);

// A piece at the end may be another program's record in the middle of its
// write (one that crosses a page of the cache grows the file in two
// steps); a piece that a failed write left stays. About a second tells
// them apart.
bool ends_in_whole_records(int fd)
{
    for (int look = 0; look < 50; ++look) {
        if (file_size(fd) % record_size == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

record_appender::~record_appender()
{
    close();
}

bool record_appender::open()
{
    fd_ = open_for_append(path_);
    padded_ = false;
    return fd_ >= 0;
}

append_result record_appender::append_and_close(const student& record)
{
    const record_bytes bytes = encode_record(record);
    return append_and_close(bytes);
}

append_result record_appender::append_and_close(std::span<const unsigned char> records)
{
    append_result result = append_result::written;
    if (lock()) {
        for (std::size_t at = 0; at < records.size() && result == append_result::written; at += most_in_one_write)
            if (!append_locked(records.subspan(at, std::min(most_in_one_write, records.size() - at))))
                result = append_result::failed;
    } else if (!ends_in_whole_records(fd_)) {
        result = append_result::kept_aside;
    } else {
        std::uint64_t landed_at = 0;
        const ssize_t written = write_at_end(fd_, records.data(), records.size(), landed_at);
        if (written != static_cast<ssize_t>(records.size()))
            result = append_result::failed; // a piece at the end, which the next append pads
        else if (landed_at % record_size != 0)
            result = append_result::kept_aside; // behind another writer's piece
    }
    if (!close() && result == append_result::written)
        result = append_result::failed;
    if (result == append_result::kept_aside && !keep_aside(path_, records))
        result = append_result::failed;
    return result;
}

bool record_appender::lock()
{
    return lock_for_append(fd_);
}

// A piece after the records of an import cut short (its note says where
// they start) is what the import left when it was ended in a write: padded,
// it would be a record nobody wrote. It is the rerun's to cut back, as
// it does, so the append cuts it back under the lock first; the records go
// after the import's whole ones, where the rerun looks past them.
bool record_appender::cut_back_an_imports_piece()
{
    const std::uint64_t end = file_size(fd_);
    if (end % record_size == 0)
        return true;
    const std::optional<import_note> note = read_import_note(path_);
    if (!note || end <= note->start)
        return true;
    return ::cut_to(fd_, end - end % record_size);
}

bool record_appender::append_locked(std::span<const unsigned char> records)
{
    if (!padded_ && !cut_back_an_imports_piece())
        return false;
    const std::uint64_t before = file_size(fd_);
    // The padding must go in the same write as the records, so they are
    // copied after it; a file of whole records, the usual one, needs no copy.
    std::vector<unsigned char> padded;
    std::span<const unsigned char> out = records;
    const std::size_t padding = padded_ ? 0 : padding_for(before);
    padded_ = true;
    if (padding != 0) {
        padded.resize(padding);
        padded.insert(padded.end(), records.begin(), records.end());
        out = padded;
    }
    std::uint64_t landed_at = 0;
    const ssize_t written = write_at_end(fd_, out.data(), out.size(), landed_at);
    const bool whole = written == static_cast<ssize_t>(out.size());
    // Only a writer that takes no lock and leaves a piece can come between
    // the size and the write; then the padding was wrong.
    const bool in_place = (landed_at + padding) % record_size == 0;
    if (whole && in_place)
        return true;
    // Taken back, unless a writer without the lock has broken its rule and
    // written after it.
    take_back(fd_, landed_at, written);
    return false;
}

std::uint64_t record_appender::size() const
{
    return file_size(fd_);
}

bool record_appender::cut_to(std::uint64_t size)
{
    return ::cut_to(fd_, size);
}

bool record_appender::close()
{
    if (fd_ < 0)
        return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
}
