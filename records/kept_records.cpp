/*
 * Puts records into a second file with their line ends translated, and counts them by reading that
 * file back through old_records, which undoes the translation.
 */
#include "records/kept_records.h"

#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "files/append_io.h"
#include "files/checked_open.h"
#include "records/old_records.h"
#include "records/student.h"

std::string kept_records_path(const std::string& record_path)
{
    return record_path + ".kept";
}

bool keep_aside(const std::string& record_path, std::span<const unsigned char> records)
{
    std::vector<unsigned char> old_layout;
    // Room for the worst case, where every byte is a 0A.
    old_layout.reserve(records.size() * 2);
    for (unsigned char byte : records) {
        // A 0A gets its 0D even behind a 0D of the record's own: 0D 0A goes out as 0D 0D 0A, which
        // the undoer turns back into 0D 0A.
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

std::uint64_t kept_records_count(const std::string& record_path)
{
    const int fd = open_checked_file(kept_records_path(record_path), O_RDONLY);
    if (fd < 0)
        return 0;
    old_records kept(fd);
    std::uint64_t count = 0;
    // Only whole records come back, so the division leaves no rest.
    for (std::span<const unsigned char> records = kept.next(); !records.empty(); records = kept.next())
        count += records.size() / record_size;
    ::close(fd);
    return count;
}
