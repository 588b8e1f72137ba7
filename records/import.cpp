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

#include "files/file_io.h"
#include "records/import_note.h"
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

// The old file's records, read block by block from its start, the line end
// translation undone, each checked as soon as it is whole.
class old_records {
public:
    explicit old_records(int fd)
        : fd_(fd), block_(std::make_unique_for_overwrite<unsigned char[]>(import_block_size))
    {
    }

    // The next records, all checked; empty at the end of the file and on
    // a failure, which error() then tells.
    std::span<const unsigned char> next()
    {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(given_));
        given_ = 0;
        while (error_.empty() && !ended_ && bytes_.size() < record_size) {
            const ssize_t got = read_fully(fd_, block_.get(), import_block_size);
            if (got < 0) {
                const int why = errno;
                return fail(std::string("reading failed: ") + std::strerror(why));
            }
            ended_ = got == 0;
            if (ended_)
                undoer_.finish(bytes_);
            else
                undoer_.feed({block_.get(), static_cast<std::size_t>(got)}, bytes_);
        }
        const std::size_t whole = bytes_.size() - bytes_.size() % record_size;
        for (std::size_t at = 0; error_.empty() && at < whole; at += record_size, ++checked_)
            if (std::optional<std::string> why = check_record(bytes_.data() + at))
                return fail("record " + std::to_string(checked_ + 1) + " " + *why);
        if (ended_ && whole == 0 && !bytes_.empty())
            return fail("record " + std::to_string(checked_ + 1) + " is cut short (" + std::to_string(bytes_.size())
                        + " of " + std::to_string(record_size) + " bytes)");
        given_ = whole;
        return {bytes_.data(), whole};
    }

    // Why the old file is not one to import, as a phrase; empty when
    // nothing failed.
    const std::string& error() const { return error_; }

private:
    std::span<const unsigned char> fail(const std::string& why)
    {
        error_ = why;
        return {};
    }

    int fd_;
    std::unique_ptr<unsigned char[]> block_;
    std::vector<unsigned char> bytes_; // undone, not yet given
    std::size_t given_ = 0;
    std::uint64_t checked_ = 0;
    line_end_undoer undoer_;
    bool ended_ = false;
    std::string error_;
};

// Counts the old file's records, in their order, among the record file's
// records from `start` on: those that an import cut short added, with
// records of tests taken meanwhile between them. `old` then stands at the
// first record that is missing, the rest of its records in `rest`.
std::uint64_t records_already_there(const std::string& record_path, std::uint64_t start, old_records& old,
                                    std::span<const unsigned char>& rest)
{
    std::uint64_t found = 0;
    rest = old.next();
    record_reader file(record_path);
    if (!file.open_to_read() || !file.seek_record(start / record_size))
        return 0;
    for (std::span<const unsigned char> block = file.next_records(); !block.empty() && !rest.empty();
         block = file.next_records())
        for (std::size_t at = 0; at < block.size() && !rest.empty(); at += record_size) {
            if (std::memcmp(block.data() + at, rest.data(), record_size) != 0)
                continue;
            ++found;
            rest = rest.subspan(record_size);
            if (rest.empty())
                rest = old.next();
        }
    return found;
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

namespace {

// One import, step by step. Each step returns false once it has failed,
// with the result's error set.
class importer {
public:
    // Without O_NONBLOCK a FIFO would hold the open until a writer comes.
    importer(const std::string& record_path, const std::string& old_path)
        : old_path_(old_path), record_path_(record_path), appender_(record_path),
          old_(::open(old_path.c_str(), O_RDONLY | O_BINARY | O_CLOEXEC | O_NONBLOCK))
    {
    }

    bool check_old_file();
    bool check_records();
    bool open_record_file();
    bool find_where_to_start();
    bool add_records();

    import_result result() { return std::move(result_); }

private:
    bool cant_import(const std::string& why)
    {
        result_.error = "can't import " + old_path_ + ": " + why;
        return false;
    }

    bool cant_add(const std::string& why)
    {
        result_.error = "can't add records to " + record_path_ + ": " + why;
        return false;
    }

    bool write_failed();

    const std::string& old_path_;
    const std::string& record_path_;
    record_appender appender_;
    file_descriptor old_;
    import_note note_;
    std::optional<import_note> cut_short_;
    std::optional<old_records> adding_;
    std::span<const unsigned char> records_; // the next to add
    std::uint64_t size_at_start_ = 0;
    import_result result_;
};

bool importer::check_old_file()
{
    if (old_.get() < 0) {
        const int error = errno;
        return cant_import(why_not_usable(old_path_, error));
    }
    struct stat status{};
    if (fstat(old_.get(), &status) != 0)
        return cant_import(std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        return cant_import("it is a directory");
    if (!S_ISREG(status.st_mode))
        return cant_import("it is not a regular file");
    // Its records would be read while they are added, and added twice.
    std::optional<file_identity> old_identity = identity_of(old_.get());
    if (old_identity && old_identity == identity_of(record_path_))
        return cant_import("it is the record file " + record_path_ + " itself");
    return true;
}

// Every record is checked before any is added: one pass to check, and
// one to add, so that the old file is never held in memory.
bool importer::check_records()
{
    note_.old_path = old_path_;
    old_records checking(old_.get());
    import_digest digest;
    for (std::span<const unsigned char> records = checking.next(); !records.empty(); records = checking.next()) {
        digest.add(records.data(), records.size());
        note_.records += records.size() / record_size;
    }
    if (!checking.error().empty())
        return cant_import(checking.error());
    note_.digest = digest.value();
    return true;
}

// Opened only now, so that a refused import does not even create it.
bool importer::open_record_file()
{
    if (!appender_.open()) {
        const int error = errno;
        return cant_add(why_not_usable(record_path_, error));
    }
    if (!appender_.lock())
        return cant_add("another program holds its lock; nothing was added");
    cut_short_ = read_import_note(record_path_);
    if (cut_short_ && !same_records(*cut_short_, note_))
        return cant_import("the import of " + cut_short_->old_path + " into " + record_path_
                           + " was cut short; run it again first");
    if (lseek(old_.get(), 0, SEEK_SET) != 0)
        return cant_import(std::strerror(errno));
    adding_.emplace(old_.get());
    return true;
}

bool importer::find_where_to_start()
{
    if (cut_short_) {
        note_.start = cut_short_->start;
        result_.present = records_already_there(record_path_, note_.start, *adding_, records_);
        // A piece after its records is what the import left when it was
        // ended in a write: no other append leaves one there.
        if (const std::uint64_t size = appender_.size(); size > note_.start && size % record_size != 0)
            if (!appender_.cut_to(size - size % record_size))
                return cant_add(std::strerror(errno));
    } else {
        records_ = adding_->next();
    }
    // None there (the file emptied since, or a new import): the records
    // start at the end as it is now.
    if (result_.present == 0) {
        const std::uint64_t size = appender_.size();
        note_.start = size + (record_size - size % record_size) % record_size;
        if (note_.records != 0 && !write_import_note(record_path_, note_))
            return cant_add("can't write " + import_note_path(record_path_) + "; nothing was added");
    }
    return true;
}

bool importer::add_records()
{
    size_at_start_ = appender_.size();
    for (; !records_.empty(); records_ = adding_->next()) {
        if (!appender_.append_locked(records_))
            return write_failed();
        result_.added += records_.size() / record_size;
    }
    if (!adding_->error().empty())
        return cant_import(adding_->error() + " (it changed while it was imported)");
    if (!appender_.close())
        return write_failed();
    result_.ok = true;
    return true;
}

// A failed write (a full disk) takes back what this run added, when no
// other program's record came in between.
bool importer::write_failed()
{
    const std::uint64_t first_at = size_at_start_ + (record_size - size_at_start_ % record_size) % record_size;
    const bool alone = appender_.size() == first_at + result_.added * record_size;
    if (alone && appender_.cut_to(size_at_start_) && !cut_short_) {
        remove_import_note(record_path_);
        return cant_add("writing failed; it holds just the records it had");
    }
    return cant_add("writing failed; run the same import again to add the records that are missing");
}

} // namespace

import_result import_old_records(const std::string& record_path, const std::string& old_path)
{
    importer import(record_path, old_path);
    (void)(import.check_old_file() && import.check_records() && import.open_record_file()
           && import.find_where_to_start() && import.add_records());
    return import.result();
}

void import_reported(const std::string& record_path)
{
    remove_import_note(record_path);
}
