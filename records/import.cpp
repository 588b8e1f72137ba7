#include "records/import.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include "files/file_identity.h"
#include "files/file_io.h"
#include "files/side_by_side.h"
#include "records/import_note.h"
#include "records/old_records.h"
#include "records/record_file.h"
#include "records/student.h"

namespace {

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

// "1 record", "2 records".
std::string counted(std::uint64_t count, const std::string& thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// A path as one word of a shell's command line: as it is when it holds only
// characters no shell reads otherwise, else in single quotes.
std::string shell_word(const std::string& path)
{
    const bool plain = !path.empty() && std::ranges::all_of(path, [](unsigned char c) {
        return std::isalnum(c) != 0 || std::string_view("./_-+,:@%").find(static_cast<char>(c)) != std::string_view::npos;
    });
    if (plain)
        return path;
    std::string quoted = "'";
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Why the file at `path`, which could not be used as a file of records,
// is not one: a folder or another kind of file, or else `error`.
std::string why_not_usable(const std::string& path, int error)
{
    struct stat status{};
    if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return std::strerror(error);
    return S_ISDIR(status.st_mode) ? "it is a directory" : "it is not a regular file";
}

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

// The old file is read and checked on a thread of its own, a few blocks
// ahead of the digest or the writes, which take about as long.
constexpr std::size_t handed_block_size = 8 * import_block_size;
constexpr std::size_t blocks_ahead = 3;

} // namespace

namespace {

// One import, step by step. Each step returns false once it has failed,
// with the result's error set.
class importer {
public:
    // Without O_NONBLOCK a FIFO would hold the open until a writer comes.
    importer(const std::string& record_path, const std::string& old_path, bool resume)
        : old_path_(old_path), record_path_(record_path), resume_(resume), appender_(record_path),
          old_(::open(old_path.c_str(), O_RDONLY | O_BINARY | O_CLOEXEC | O_NONBLOCK))
    {
    }

    bool check_old_file();
    bool check_records();
    bool open_record_file();
    bool find_where_to_start();
    bool add_records(const import_told& tell);

    import_result result() { return std::move(result_); }

private:
    bool cant_import(const std::string& why)
    {
        result_.failed = failure("can't import " + old_path_ + ": " + why);
        return false;
    }

    bool cant_add(const std::string& why)
    {
        result_.failed = failure("can't add records to " + record_path_ + ": " + why);
        return false;
    }

    bool append(std::span<const unsigned char> records)
    {
        if (!appender_.append_locked(records))
            return false;
        result_.added += records.size() / record_size;
        return true;
    }

    bool write_failed();
    bool refuse_for_the_note();

    const std::string& old_path_;
    const std::string& record_path_;
    bool resume_;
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
    fill_while_using(
        blocks_ahead, [&](std::vector<unsigned char>& block) { checking.next(block, handed_block_size); },
        [&](std::span<const unsigned char> records) {
            digest.add(records.data(), records.size());
            note_.records += records.size() / record_size;
            return true;
        });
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
    if (lseek(old_.get(), 0, SEEK_SET) != 0)
        return cant_import(std::strerror(errno));
    adding_.emplace(old_.get());
    if (cut_short_ && !same_records(*cut_short_, note_) && !resume_)
        return refuse_for_the_note();
    return true;
}

// An import cut short, of other records, holds back every other: a file of
// another name is another import, which would leave that one undone. The
// same name is the old file changed since (the old program went on adding
// to it): the records of it already there are found by their bytes, and
// the user is told how to add the rest.
bool importer::refuse_for_the_note()
{
    if (cut_short_->old_path != old_path_)
        return cant_import("the import of " + cut_short_->old_path + " into " + record_path_
                           + " was cut short; run it again first");
    std::span<const unsigned char> rest;
    const std::uint64_t there = records_already_there(record_path_, cut_short_->start, *adding_, rest);
    return cant_import("it has changed since its import into " + record_path_ + " was cut short (it held "
                       + counted(cut_short_->records, "record") + " then, " + std::to_string(note_.records)
                       + " now); " + counted(there, "record") + " of it " + (there == 1 ? "is" : "are") + " in "
                       + record_path_ + " already; to add the rest of it as it is now, each once, run: "
                       + import_command_line(record_path_, old_path_) + " --resume");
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
        // Resumed with the old file as it is now: the note says so from here.
        if (result_.present != 0 && !same_records(*cut_short_, note_) && !write_import_note(record_path_, note_))
            return cant_add("can't write " + import_note_path(record_path_) + "; nothing was added");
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

bool importer::add_records(const import_told& tell)
{
    size_at_start_ = appender_.size();
    // Those that a run cut short left to add first, then the rest.
    bool written = records_.empty() || append(records_);
    if (written)
        fill_while_using(
            blocks_ahead, [&](std::vector<unsigned char>& block) { adding_->next(block, handed_block_size); },
            [&](std::span<const unsigned char> records) { return written = append(records); });
    if (!written)
        return write_failed();
    if (!adding_->error().empty())
        return cant_import(adding_->error() + " (it changed while it was imported)");
    // Told, then the note goes, and only then the lock: killed before the
    // telling, the run again finds the records there; and no other import
    // takes the lock to find the note of one that ended well.
    if (tell)
        tell(result_);
    remove_import_note(record_path_);
    if (!appender_.close())
        return cant_add(std::string("closing it failed: ") + std::strerror(errno));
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

import_result import_old_records(const std::string& record_path, const std::string& old_path, const import_told& tell,
                                 bool resume)
{
    importer import(record_path, old_path, resume);
    (void)(import.check_old_file() && import.check_records() && import.open_record_file()
           && import.find_where_to_start() && import.add_records(tell));
    return import.result();
}

std::string import_command_line(const std::string& record_path, const std::string& old_path)
{
    return "sumdrill --file=" + shell_word(record_path) + " --import=" + shell_word(old_path);
}
