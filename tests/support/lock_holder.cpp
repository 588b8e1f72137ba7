/*
 * Keeps a lock on a file from another process by running flock around a sleep, and probes whether
 * a lock is held. Signals go to the whole process group, so the sleep is stopped or killed
 * together with flock.
 */
#include "support/lock_holder.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

lock_holder::lock_holder(const std::filesystem::path& file, const char* mode)
{
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        constexpr uid_t nobody = 65534;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(125);
        execlp("flock", "flock", mode, file.c_str(), "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Both sides set the group, so it exists whichever runs first.
    setpgid(pid_, pid_);
}

lock_holder::~lock_holder()
{
    kill(-pid_, SIGKILL);
    kill(-pid_, SIGCONT);
    waitpid(pid_, nullptr, 0);
}

void lock_holder::stop()
{
    kill(-pid_, SIGSTOP);
}

bool locked_by_another(const std::filesystem::path& file)
{
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // An exclusive request conflicts with a shared lock too.
    const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return taken;
}
