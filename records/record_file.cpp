#include "records/record_file.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <sys/time.h>
#endif

#include "records/file_io.h"

namespace {

std::string& chosen_record_file()
{
    static std::string path = default_record_file;
    return path;
}

constexpr int file_mode = 0666; // the umask decides, as for any new file

// About 128 KiB, a whole number of records, so that no record straddles
// two blocks. The fuzz targets' build makes it a few records, so that
// small inputs cross many blocks.
#ifndef SUMDRILL_BLOCK_RECORDS
#define SUMDRILL_BLOCK_RECORDS 630
#endif
constexpr std::size_t block_size = record_size * SUMDRILL_BLOCK_RECORDS;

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

#ifdef S_ISVTX
// The folder that holds the record file.
std::string record_folder()
{
    const std::string& path = record_file_path();
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// In a folder that others may write, anyone can put a link where the
// record file should be and have this user's open empty or append to the
// file it points at; elsewhere a link is the owner's own doing (a class
// file linked on purpose). A folder that can't be looked at counts as
// shared.
bool in_shared_folder()
{
    struct stat status{};
    return stat(record_folder().c_str(), &status) != 0 || (status.st_mode & (S_IWOTH | S_ISVTX)) != 0;
}
#else
bool in_shared_folder()
{
    return false; // Windows folders have neither mode bit, nor O_NOFOLLOW
}
#endif

// Opens the record file, which has to be a regular file: on a FIFO the
// open or the first read would wait for ever, and a device holds no
// records. In a shared folder it must not be a symbolic link either.
// Returns the descriptor, or -1, with the reason in `why` when it is
// given.
int open_record_file(int flags, std::string* why = nullptr)
{
    if (in_shared_folder())
        flags |= O_NOFOLLOW;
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

// A lock that another program keeps for ever (a reader's flock, or a
// program stopped while it holds it) must not keep a pupil's record from
// the file: after this long the append goes on without it.
constexpr int lock_wait_seconds = 5;

// The zero bytes that bring a file of `size` bytes to a whole number of
// records, so that a record appended after them stands in its place even
// when the file ends in a piece of one.
std::size_t padding_for(std::uint64_t size)
{
    return static_cast<std::size_t>((record_size - size % record_size) % record_size);
}

#ifdef _WIN32

HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// The append's own handle, with append-only access: each write goes to the
// end of the file whole, as with O_APPEND, so that the lock is needed only
// for the cut back. The lock needs read access, as "a+" has.
int open_for_append()
{
    HANDLE file = CreateFileA(record_file_path().c_str(), FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_BINARY);
    if (fd < 0)
        CloseHandle(file);
    return fd;
}

// A Windows lock bars every other handle from the bytes it covers: it
// covers one byte far past any record.
bool lock_byte(HANDLE file, DWORD flags)
{
    OVERLAPPED far_byte{};
    far_byte.Offset = 0xfffffffe;
    far_byte.OffsetHigh = 0x7fffffff;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &far_byte) != 0;
}

// Waits for the lock through its own handle of the file, which it closes;
// the lock stays with the file, which the append's handle keeps open.
DWORD WINAPI wait_for_lock(void* own_handle)
{
    HANDLE file = static_cast<HANDLE>(own_handle);
    const bool locked = lock_byte(file, 0);
    CloseHandle(file);
    return locked ? 1 : 0;
}

// Waits for the record file's lock at most lock_wait_seconds. Returns true
// when it is held. A wait in LockFileEx has no time limit, and wine does
// not finish an overlapped one, so the wait runs on a thread of its own;
// at the bound it is cancelled, or left to end when the lock is given
// back, with a handle of its own that closing the append's does not pull
// from under it.
bool lock_for_append(int fd)
{
    HANDLE file = handle_of(fd);
    if (lock_byte(file, LOCKFILE_FAIL_IMMEDIATELY))
        return true;
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    HANDLE waiter = CreateThread(nullptr, 0, wait_for_lock, own, 0, nullptr);
    if (waiter == nullptr) {
        CloseHandle(own);
        return false;
    }
    if (WaitForSingleObject(waiter, lock_wait_seconds * 1000) != WAIT_OBJECT_0) {
        CancelSynchronousIo(waiter);
        WaitForSingleObject(waiter, 100);
    }
    DWORD locked = 0;
    if (!GetExitCodeThread(waiter, &locked) || locked == STILL_ACTIVE)
        locked = 0;
    CloseHandle(waiter);
    return locked == 1;
}

std::uint64_t file_size(int fd)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(handle_of(fd), &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

// Writes at the end of the file. Returns the bytes written, or -1.
ssize_t write_at_end(int fd, const unsigned char* bytes, std::size_t size)
{
    OVERLAPPED at_end{};
    at_end.Offset = 0xffffffff;
    at_end.OffsetHigh = 0xffffffff;
    DWORD written = 0;
    if (!WriteFile(handle_of(fd), bytes, static_cast<DWORD>(size), &written, &at_end) && written == 0)
        return -1;
    return static_cast<ssize_t>(written);
}

// Takes back the `written` bytes that a short append left after the
// file's first `before` bytes, unless something has been appended after
// them since. The append's handle may not truncate, so a second one does.
void cut_back(int fd, std::uint64_t before, ssize_t written)
{
    if (file_size(fd) != before + static_cast<std::uint64_t>(written))
        return;
    HANDLE writer = ReOpenFile(handle_of(fd), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writer == INVALID_HANDLE_VALUE)
        return;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(before);
    SetFileInformationByHandle(writer, FileEndOfFileInfo, &end, sizeof end);
    CloseHandle(writer);
}

#else

int open_for_append()
{
    return open_record_file(O_WRONLY | O_APPEND | O_CREAT);
}

volatile std::sig_atomic_t lock_wait_over = 0;

extern "C" void end_lock_wait(int)
{
    lock_wait_over = 1;
}

// Waits for the record file's lock at most lock_wait_seconds, and returns
// true when it is held; without locks (ENOLCK) it returns false at once.
// A timer's signal ends the wait in flock. The first tick comes at the
// bound; the ticks after it end a wait that began only after the first.
bool lock_for_append(int fd)
{
    struct sigaction wake{};
    struct sigaction outer_action{};
    wake.sa_handler = end_lock_wait;
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = 0; // no SA_RESTART: flock must give up its wait
    sigaction(SIGALRM, &wake, &outer_action);
    sigset_t alarm_only;
    sigset_t outer_mask;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm_only, &outer_mask);
    lock_wait_over = 0;
    const itimerval ticks{{0, 20000}, {lock_wait_seconds, 0}};
    setitimer(ITIMER_REAL, &ticks, nullptr);

    bool locked = false;
    for (;;) {
        if (flock(fd, LOCK_EX) == 0) {
            locked = true;
            break;
        }
        if (errno != EINTR || lock_wait_over != 0)
            break;
    }

    const itimerval stopped{};
    setitimer(ITIMER_REAL, &stopped, nullptr);
    sigprocmask(SIG_SETMASK, &outer_mask, nullptr);
    sigaction(SIGALRM, &outer_action, nullptr);
    return locked;
}

std::uint64_t file_size(int fd)
{
    struct stat status{};
    return fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

ssize_t write_at_end(int fd, const unsigned char* bytes, std::size_t size)
{
    ssize_t written = 0;
    do
        written = write(fd, bytes, size);
    while (written < 0 && errno == EINTR);
    return written;
}

// Takes back the `written` bytes that a short append left after the
// file's first `before` bytes, unless something has been appended after
// them since.
void cut_back(int fd, std::uint64_t before, ssize_t written)
{
    if (file_size(fd) != before + static_cast<std::uint64_t>(written))
        return; // FIXME: a writer that takes no lock leaves a piece here.
    (void)ftruncate(fd, static_cast<off_t>(before));
}

#endif

} // namespace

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
    if (!block_) {
        // A file smaller than a block is read with a block just past its
        // size, so that a small file costs no large allocation.
        block_length_ = block_size;
        struct stat status{};
        if (fstat(fd_, &status) == 0 && static_cast<std::uint64_t>(status.st_size) < block_size)
            block_length_ = (static_cast<std::size_t>(status.st_size) / record_size + 1) * record_size;
        block_ = std::make_unique_for_overwrite<unsigned char[]>(block_length_);
    }
    ssize_t got = read_fully(fd_, block_.get(), block_length_);
    // After a short block the file has ended; a piece of a record read
    // there must not be taken for the start of one if the file grows.
    ended_ = got < static_cast<ssize_t>(block_length_);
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
