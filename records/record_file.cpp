#include "records/record_file.h"

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace {

constexpr int file_mode = 0666; // the umask decides, as for any new file

// Reads until `size` bytes or the end of the file. Returns the bytes read,
// or -1 when a read fails.
ssize_t read_fully(int fd, unsigned char* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Takes back the `written` bytes that a short append left at the end of
// the file, unless another program has appended after them since.
void cut_back(int fd, ssize_t written)
{
    off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat status{};
    if (end < 0 || fstat(fd, &status) != 0 || status.st_size != end)
        return; // FIXME: the file is left with a piece of a record.
    (void)ftruncate(fd, end - written);
}

} // namespace

record_appender::~record_appender()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool record_appender::open()
{
    fd_ = ::open(record_file_name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_BINARY, file_mode);
    return fd_ >= 0;
}

bool record_appender::append_and_close(const student& record)
{
    const record_bytes bytes = encode_record(record);
    ssize_t written = 0;
    do
        written = write(fd_, bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);

    bool whole = written == static_cast<ssize_t>(bytes.size());
    if (!whole && written > 0)
        cut_back(fd_, written);
    bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return whole && closed;
}

record_reader::~record_reader()
{
    close();
}

bool record_reader::open()
{
    fd_ = ::open(record_file_name, O_RDWR | O_CLOEXEC | O_BINARY);
    return fd_ >= 0;
}

bool record_reader::has_record()
{
    unsigned char first[record_size];
    return lseek(fd_, 0, SEEK_SET) == 0
           && read_fully(fd_, first, sizeof first) == static_cast<ssize_t>(sizeof first);
}

void record_reader::for_each_record(const std::function<void(const unsigned char*)>& visit)
{
    // About 128 KiB, a whole number of records, so no record straddles two
    // blocks.
    static unsigned char block[record_size * 630];

    if (lseek(fd_, 0, SEEK_SET) != 0)
        return;
    for (;;) {
        ssize_t got = read_fully(fd_, block, sizeof block);
        if (got <= 0)
            return;
        std::size_t whole = static_cast<std::size_t>(got) / record_size;
        for (std::size_t i = 0; i < whole; ++i)
            visit(block + i * record_size);
        if (static_cast<std::size_t>(got) < sizeof block)
            return;
    }
}

void record_reader::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool clear_record_file()
{
    int fd = ::open(record_file_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_BINARY, file_mode);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}
