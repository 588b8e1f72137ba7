#include "records/record_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <unistd.h>

#include "records/append_io.h"

namespace {

// The zero bytes that bring a file of `size` bytes to a whole number of
// records, so that a record appended after them stands in its place even
// when the file ends in a piece of one.
std::size_t padding_for(std::uint64_t size)
{
    return static_cast<std::size_t>((record_size - size % record_size) % record_size);
}

} // namespace

record_appender::~record_appender()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool record_appender::open()
{
    fd_ = open_for_append();
    return fd_ >= 0;
}

bool record_appender::append_and_close(const student& record)
{
    const record_bytes bytes = encode_record(record);
    return append_and_close(bytes);
}

bool record_appender::append_and_close(std::span<const unsigned char> records)
{
    const bool locked = lock_for_append(fd_);
    const std::uint64_t before = file_size(fd_);
    // The padding must go in the same write as the records, so they are
    // copied after it; a file of whole records, the usual one, needs no copy.
    std::vector<unsigned char> padded;
    std::span<const unsigned char> out = records;
    if (const std::size_t padding = padding_for(before); padding != 0) {
        padded.resize(padding);
        padded.insert(padded.end(), records.begin(), records.end());
        out = padded;
    }
    ssize_t written = write_at_end(fd_, out.data(), out.size());

    bool whole = written == static_cast<ssize_t>(out.size());
    // Without the lock another program's record may already stand after
    // the piece, and a cut back would take that one too.
    if (!whole && written > 0 && locked)
        cut_back(fd_, before, written);
    bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return whole && closed;
}
