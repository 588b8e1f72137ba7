#include "records/record_file.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif
#if !defined O_CLOEXEC && defined O_NOINHERIT
#define O_CLOEXEC O_NOINHERIT // the Windows runtime's name for it
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0 // Windows opens no FIFO in a folder
#endif

namespace {

std::string& chosen_record_file()
{
    static std::string path = default_record_file;
    return path;
}

constexpr int file_mode = 0666; // the umask decides, as for any new file

// About 128 KiB, a whole number of records, so that no record straddles
// two blocks.
constexpr std::size_t block_size = record_size * 630;

// The open must not wait for a FIFO's other end; what follows it must
// wait as for any file.
bool make_blocking(int fd)
{
#ifdef F_SETFL
    return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
#else
    (void)fd;
    return true;
#endif
}

// Opens the record file, which has to be a regular file: on a FIFO the
// open or the first read would wait for ever, and a device holds no
// records. Returns the descriptor, or -1, with the reason in `why` when
// it is given.
int open_record_file(int flags, std::string* why = nullptr)
{
    int fd = ::open(record_file_path().c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_BINARY, file_mode);
    if (fd < 0) {
        if (why)
            *why = std::strerror(errno);
        return -1;
    }
    struct stat status{};
    bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular || !make_blocking(fd)) {
        if (why)
            *why = regular ? std::strerror(errno) : "not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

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
// the file, unless something has been appended after them since.
void cut_back(int fd, ssize_t written)
{
    off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat status{};
    if (end < 0 || fstat(fd, &status) != 0 || status.st_size != end)
        return; // FIXME: a writer that takes no lock leaves a piece here.
    (void)ftruncate(fd, end - written);
}

// Waits for the record file's lock, which every append holds from its
// write to its close, so that no other program's record can land after a
// piece that is still to be cut back. Without locks (ENOLCK) it goes on
// all the same.
void lock_for_append(int fd)
{
#ifdef _WIN32
    // The Windows runtime appends by a seek to the end and then a write,
    // so there the lock is all that keeps two appends apart. A Windows
    // lock bars every other handle from the bytes it covers: it covers
    // one byte far past any record.
    OVERLAPPED lock_byte{};
    lock_byte.Offset = 0xfffffffe;
    lock_byte.OffsetHigh = 0x7fffffff;
    LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock_byte);
#else
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
#endif
}

} // namespace

void use_record_file(std::string path)
{
    chosen_record_file() = std::move(path);
}

const std::string& record_file_path()
{
    return chosen_record_file();
}

record_appender::~record_appender()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool record_appender::open()
{
    fd_ = open_record_file(O_WRONLY | O_APPEND | O_CREAT);
    return fd_ >= 0;
}

bool record_appender::append_and_close(const student& record)
{
    const record_bytes bytes = encode_record(record);
    return append_and_close(std::span<const unsigned char>(bytes));
}

bool record_appender::append_and_close(std::span<const unsigned char> bytes)
{
    lock_for_append(fd_);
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
    return open_with(O_RDWR);
}

bool record_reader::open_to_read()
{
    return open_with(O_RDONLY);
}

bool record_reader::open_with(int flags)
{
    failure_.clear();
    short_tail_ = 0;
    fd_ = open_record_file(flags, &failure_);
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
    if (!block_)
        block_ = std::make_unique_for_overwrite<unsigned char[]>(block_size);
    ssize_t got = read_fully(fd_, block_.get(), block_size);
    // After a short block the file has ended; a piece of a record read
    // there must not be taken for the start of one if the file grows.
    ended_ = got < static_cast<ssize_t>(block_size);
    if (got < 0)
        failure_ = std::strerror(errno);
    if (got <= 0)
        return {};
    short_tail_ = static_cast<std::size_t>(got) % record_size;
    std::size_t whole = static_cast<std::size_t>(got) - short_tail_;
    return {block_.get(), whole};
}

void record_reader::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    block_.reset();
}

bool clear_record_file()
{
    int fd = open_record_file(O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}
