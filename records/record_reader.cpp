#include "records/record_file.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include "files/append_io.h"
#include "files/file_io.h"
#include "records/record_open.h"

namespace {

// About 128 KiB, a whole number of records, so that no record straddles
// two blocks. The fuzz targets' build makes it a few records, so that
// small inputs cross many blocks.
#ifndef SUMDRILL_BLOCK_RECORDS
#define SUMDRILL_BLOCK_RECORDS 630
#endif
constexpr std::size_t block_size = record_size * SUMDRILL_BLOCK_RECORDS;

// A record being appended while the file is read may show as a piece at
// its end (a write that crosses a page of the cache grows the file in two
// steps), and is whole a moment later. The piece read is the end of the
// file only when no append holds the lock, and the file, under a shared
// hold of it, still ends where the read did. Where the file system has no
// locks, the size is all there is to look at.
bool still_the_end(int fd)
{
    const off_t read_to = lseek(fd, 0, SEEK_CUR);
    if (read_to < 0 || file_size(fd) != static_cast<std::uint64_t>(read_to))
        return false;
    const lock_look look = lock_shared_at_once(fd);
    if (look == lock_look::held)
        return false;
    const bool ends_there = file_size(fd) == static_cast<std::uint64_t>(read_to);
    if (look == lock_look::taken)
        unlock(fd);
    return ends_there;
}

} // namespace

record_reader::~record_reader()
{
    close();
}

bool record_reader::open()
{
    return open_with(O_RDWR);
}

bool record_reader::open_to_read()
{
    return open_with(O_RDONLY);
}

bool record_reader::open_with(int flags)
{
    failed_ = {};
    short_tail_ = 0;
    fd_ = open_record_file(path_, flags, &failed_);
    ended_ = false;
    if (fd_ < 0)
        return false;
#ifdef POSIX_FADV_SEQUENTIAL
    // A search reads the file once from start to end.
    (void)posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

bool record_reader::has_record()
{
    unsigned char first[record_size];
    bool found = seek_record(0) && read_fully(fd_, first, sizeof first) == static_cast<ssize_t>(sizeof first);
    return seek_record(0) && found;
}

bool record_reader::seek_record(std::uint64_t index)
{
    ended_ = false;
    if (index > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) / record_size)
        return false;
    off_t place = static_cast<off_t>(index * record_size);
    return lseek(fd_, place, SEEK_SET) == place;
}

std::span<const unsigned char> record_reader::next_records()
{
    if (ended_)
        return {};
    if (!block_) {
        // A file smaller than a block is read with a block just past its
        // size, so that a small file costs no large allocation.
        block_length_ = block_size;
        if (const std::uint64_t size = file_size(fd_); size < block_size)
            block_length_ = (static_cast<std::size_t>(size) / record_size + 1) * record_size;
        block_ = std::make_unique_for_overwrite<unsigned char[]>(block_length_);
    }
    ssize_t got = read_fully(fd_, block_.get(), block_length_);
    // After a short block the file has ended; a piece of a record read
    // there must not be taken for the start of one if the file grows.
    ended_ = got < static_cast<ssize_t>(block_length_);
    if (got < 0)
        failed_ = failure(std::strerror(errno));
    if (got <= 0)
        return {};
    // A piece is never given as a record: it is said only when it stays,
    // and left out either way.
    const std::size_t piece = static_cast<std::size_t>(got) % record_size;
    short_tail_ = piece != 0 && still_the_end(fd_) ? piece : 0;
    return {block_.get(), static_cast<std::size_t>(got) - piece};
}

void record_reader::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    block_.reset();
}
