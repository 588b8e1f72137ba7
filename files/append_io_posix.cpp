#include "files/append_io.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "files/file_io.h"
#include "files/checked_open.h"

namespace {

volatile std::sig_atomic_t lock_wait_over = 0;

extern "C" void end_lock_wait(int)
{
    lock_wait_over = 1;
}

} // namespace

int open_for_append(const std::string& path)
{
    return open_checked_file(path, O_WRONLY | O_APPEND | O_CREAT);
}

// Waits for the file's lock (flock's operation) at most lock_wait_seconds,
// and returns true when it is held; without locks (ENOLCK) it returns false
// at once.
// A timer's signal ends the wait in flock. The first tick comes at the
// bound; the ticks after it end a wait that began only after the first.
static bool wait_for_lock(int fd, int operation)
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
        if (flock(fd, operation) == 0) {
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

bool lock_for_append(int fd)
{
    return wait_for_lock(fd, LOCK_EX);
}

bool lock_for_reading(int fd)
{
    return wait_for_lock(fd, LOCK_SH);
}

void unlock(int fd)
{
    (void)flock(fd, LOCK_UN);
}

lock_look lock_shared_at_once(int fd)
{
    int got = 0;
    do
        got = flock(fd, LOCK_SH | LOCK_NB);
    while (got != 0 && errno == EINTR);
    if (got == 0)
        return lock_look::taken;
    return errno == EWOULDBLOCK ? lock_look::held : lock_look::no_locks;
}

std::uint64_t file_size(int fd)
{
    struct stat status{};
    return fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// With O_APPEND the file's end is found and written at in one step, and
// the descriptor's offset is then the end of this write.
ssize_t write_at_end(int fd, const unsigned char* bytes, std::size_t size, std::uint64_t& landed_at)
{
    ssize_t written = 0;
    do
        written = write(fd, bytes, size);
    while (written < 0 && errno == EINTR);
    const off_t end = lseek(fd, 0, SEEK_CUR);
    landed_at = written >= 0 && end >= written ? static_cast<std::uint64_t>(end - written) : 0;
    return written;
}

bool cut_to(int fd, std::uint64_t size)
{
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}
