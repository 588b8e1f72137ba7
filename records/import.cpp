#include "records/import.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include "records/file_io.h"
#include "records/record_file.h"
#include "records/student.h"

namespace {

constexpr unsigned char carriage_return = 0x0d;
constexpr unsigned char line_feed = 0x0a;

class file_descriptor {
public:
    explicit file_descriptor(int fd) : fd_(fd) {}
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// What tells two names of one file apart from names of two files: the
// volume, and the file on it.
using file_identity = std::pair<unsigned long long, unsigned long long>;

#ifdef _WIN32
std::optional<file_identity> identity_of(int fd)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info))
        return std::nullopt;
    return file_identity{info.dwVolumeSerialNumber,
                         (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<file_identity> identity_of(const std::string& path)
{
    file_descriptor fd(::open(path.c_str(), O_RDONLY | O_BINARY));
    if (fd.get() < 0)
        return std::nullopt;
    return identity_of(fd.get());
}
#else
file_identity identity_of(const struct stat& status)
{
    return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

std::optional<file_identity> identity_of(int fd)
{
    struct stat status{};
    if (fstat(fd, &status) != 0)
        return std::nullopt;
    return identity_of(status);
}

std::optional<file_identity> identity_of(const std::string& path)
{
    struct stat status{};
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return identity_of(status);
}
#endif

// Why the file at `path`, which could not be used as a file of records,
// is not one: a folder or another kind of file, or else `error`.
std::string why_not_usable(const std::string& path, int error)
{
    struct stat status{};
    if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return std::strerror(error);
    return S_ISDIR(status.st_mode) ? "it is a directory" : "it is not a regular file";
}

// Returns the reason why the record in the file's layout at `bytes` is not
// one that the old program wrote, or nothing when it is one.
std::optional<std::string> check_record(const unsigned char* bytes)
{
    const std::int32_t score = get_int32(bytes + offsetof(student, score));
    if (score < 0 || score > 100)
        return "has a score of " + std::to_string(score) + ", not 0 to 100";
    if (!std::memchr(bytes + offsetof(student, text1), 0, sizeof student::text1))
        return std::string("has no zero byte in its first word");
    if (!std::memchr(bytes + offsetof(student, text2), 0, sizeof student::text2))
        return std::string("has no zero byte in its second word");
    return std::nullopt;
}

struct recovered {
    std::vector<unsigned char> records;
    std::string error; // empty when all records are good
};

// Reads the old file from its start to its end, undoing the line end
// translation, and checks each record as soon as it is whole.
recovered read_old_records(int fd, const std::string& old_path, std::uint64_t size_hint)
{
    recovered result;
    auto fail = [&](const std::string& why) {
        result.error = "can't import " + old_path + ": " + why;
        return std::move(result);
    };
    try {
        // The records are never longer than the file that holds them.
        result.records.reserve(static_cast<std::size_t>(size_hint));
        line_end_undoer undoer;
        const auto block = std::make_unique_for_overwrite<unsigned char[]>(import_block_size);
        std::size_t checked = 0;
        for (;;) {
            const ssize_t got = read_fully(fd, block.get(), import_block_size);
            if (got < 0) {
                const int error = errno;
                return fail(std::string("reading failed: ") + std::strerror(error));
            }
            if (got == 0)
                undoer.finish(result.records);
            else
                undoer.feed({block.get(), static_cast<std::size_t>(got)}, result.records);
            for (; checked + record_size <= result.records.size(); checked += record_size)
                if (std::optional<std::string> why = check_record(result.records.data() + checked))
                    return fail("record " + std::to_string(checked / record_size + 1) + " " + *why);
            if (got == 0)
                break;
        }
        if (std::size_t piece = result.records.size() - checked; piece != 0)
            return fail("record " + std::to_string(checked / record_size + 1) + " is cut short ("
                        + std::to_string(piece) + " of " + std::to_string(record_size) + " bytes)");
    } catch (const std::bad_alloc&) {
        return fail("it is too large to import here");
    }
    return result;
}

} // namespace

void line_end_undoer::feed(std::span<const unsigned char> block, std::vector<unsigned char>& out)
{
    std::size_t at = 0;
    if (held_cr_ && !block.empty()) {
        held_cr_ = false;
        if (block[0] == line_feed) {
            out.push_back(line_feed);
            at = 1;
        } else {
            out.push_back(carriage_return);
        }
    }
    for (; at < block.size(); ++at) {
        const unsigned char byte = block[at];
        if (byte != carriage_return) {
            out.push_back(byte);
        } else if (at + 1 == block.size()) {
            held_cr_ = true;
        } else if (block[at + 1] == line_feed) {
            out.push_back(line_feed);
            ++at;
        } else {
            out.push_back(carriage_return);
        }
    }
}

void line_end_undoer::finish(std::vector<unsigned char>& out)
{
    if (held_cr_)
        out.push_back(carriage_return);
    held_cr_ = false;
}

import_result import_old_records(const std::string& old_path)
{
    import_result result;
    const std::string& record_path = record_file_path();
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return std::move(result);
    };

    // Without O_NONBLOCK a FIFO would hold the open until a writer comes.
    file_descriptor old(::open(old_path.c_str(), O_RDONLY | O_BINARY | O_CLOEXEC | O_NONBLOCK));
    if (old.get() < 0) {
        const int error = errno;
        return fail("can't import " + old_path + ": " + why_not_usable(old_path, error));
    }
    struct stat status{};
    if (fstat(old.get(), &status) != 0)
        return fail("can't import " + old_path + ": " + std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        return fail("can't import " + old_path + ": it is a directory");
    if (!S_ISREG(status.st_mode))
        return fail("can't import " + old_path + ": it is not a regular file");
    // Its records would be read while they are added, and added twice.
    std::optional<file_identity> old_identity = identity_of(old.get());
    if (old_identity && old_identity == identity_of(record_path))
        return fail("can't import " + old_path + ": it is the record file " + record_path + " itself");

    recovered found = read_old_records(old.get(), old_path, static_cast<std::uint64_t>(status.st_size));
    if (!found.error.empty())
        return fail(found.error);

    // Opened only now, so that a refused import does not even create it.
    record_appender appender;
    if (!appender.open()) {
        const int error = errno;
        return fail("can't add records to " + record_path + ": " + why_not_usable(record_path, error));
    }
    if (!appender.append_and_close(found.records))
        return fail("can't add records to " + record_path + ": writing failed; it holds just the records it had");
    result.ok = true;
    result.added = found.records.size() / record_size;
    return result;
}
