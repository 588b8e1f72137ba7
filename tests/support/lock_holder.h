#pragma once

#include <filesystem>

#include <sys/types.h>

// Someone who may only read the record file takes its lock and keeps it,
// or a program is stopped while it holds it: the append waited for ever,
// and the record was lost when the pupil gave up. `mode` is flock's: -s
// or -x. When the tests run as root it holds the lock as the user nobody.
class lock_holder {
public:
    lock_holder(const std::filesystem::path& file, const char* mode);
    ~lock_holder();
    lock_holder(const lock_holder&) = delete;
    lock_holder& operator=(const lock_holder&) = delete;

    void stop();

private:
    pid_t pid_ = -1;
};

// True while some other open file description holds a lock on `file`.
bool locked_by_another(const std::filesystem::path& file);
