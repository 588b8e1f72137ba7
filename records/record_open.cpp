#include "records/record_open.h"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "files/checked_open.h"
#include "records/record_file.h"

namespace {

std::string& chosen_record_file()
{
    static std::string path = default_record_file;
    return path;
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

int open_record_file(int flags, std::string* why)
{
    return open_checked_file(record_file_path(), flags, why);
}

bool clear_record_file()
{
    int fd = open_record_file(O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}
