#include "records/kept_records.h"

#include <vector>

#include <unistd.h>

#include "files/append_io.h"
std::string kept_records_path(const std::string& record_path)
{
    return record_path + ".kept";
}

bool keep_aside(const std::string& record_path, std::span<const unsigned char> records)
{
    std::vector<unsigned char> old_layout;
    old_layout.reserve(records.size() * 2);
    for (unsigned char byte : records) {
        if (byte == 0x0a)
            old_layout.push_back(0x0d);
        old_layout.push_back(byte);
    }
    const int fd = open_for_append(kept_records_path(record_path));
    if (fd < 0)
        return false;
    std::uint64_t landed_at = 0;
    const bool whole = write_at_end(fd, old_layout.data(), old_layout.size(), landed_at)
                       == static_cast<ssize_t>(old_layout.size());
    return ::close(fd) == 0 && whole;
}
