#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "files/failure.h"
#include "records/student.h"

// The record file is its records one after another, oldest first, with
// nothing before, between or after them. It is read and written as bytes,
// so every record is exactly record_size bytes on every platform.
inline constexpr const char* default_record_file = "date.txt";

// How an append ended.
enum class append_result {
    written,    // every record in its place in the record file
    kept_aside, // in the kept file (kept_records.h), and not in the record file
    failed,     // not written whole: taken back under the lock; without it a
                // piece may stay at the end, which the next append pads
};

// Whoever reads or writes a record file is given its path by the caller:
// date.txt in the current folder, unless the user named another.

// The test's and the import's hold on the record file at `path`, from
// their start to their append. Appends wait for each other through the file's lock,
// but not for ever (lock_wait_seconds). What each promises:
// - Under the lock, a file that ends in a piece of a record gets zero
//   bytes up to the next whole record first, in the same write, so that
//   the new records stand in their places; no byte already in the file
//   changes, and a short write is taken back. A piece that an import cut
//   short left after its records is never padded: it is cut back.
// - Without it, records go in only at the end of a file of whole records,
//   in one write that no other append mixes with; where the file ends in
//   a piece that stays, they are kept aside instead, as they are when a
//   writer's piece came between the look at the size and the write.
class record_appender {
public:
    explicit record_appender(std::string path) : path_(std::move(path)) {}
    record_appender(const record_appender&) = delete;
    record_appender& operator=(const record_appender&) = delete;
    ~record_appender();

    // Opens the record file for appending, creating it when it is missing.
    // Returns false when it can't be opened.
    bool open();

    // Adds the record at the end of the file and closes the file.
    append_result append_and_close(const student& record);

    // The same for records already in the file's layout, a whole number of
    // them, which all land together with nothing between them.
    append_result append_and_close(std::span<const unsigned char> records);

    // For an append in many writes, under the lock all the while: takes the
    // lock, waiting at most lock_wait_seconds. Returns false when it can't.
    bool lock();

    // Under lock(): adds records, a whole number of them, at the end; the
    // first append pads a piece at the end as above. Writes of other
    // programs, which have waited longer than the bound, may stand between
    // those of one append and the next, each in its place. Returns false
    // when they could not be written whole.
    bool append_locked(std::span<const unsigned char> records);

    // Under lock(): the size of the file, and cutting it back.
    std::uint64_t size() const;
    bool cut_to(std::uint64_t size);

    // Closes the file, which gives back the lock. Returns false when the
    // close failed.
    bool close();

private:
    bool cut_back_an_imports_piece();

    std::string path_;
    int fd_ = -1;
    bool padded_ = false;
};

// The search's hold on the record file at `path`, which it opens for
// reading and updating, as a file it may not write is not the search's to
// use.
class record_reader {
public:
    explicit record_reader(std::string path) : path_(std::move(path)) {}
    record_reader(const record_reader&) = delete;
    record_reader& operator=(const record_reader&) = delete;
    ~record_reader();

    // Returns false when the file is missing, may not be read and written,
    // or is not a regular file.
    bool open();

    // Opens the record file for reading only, as the reports do: they
    // change nothing. Returns false as open() does; failed() then says why.
    bool open_to_read();

    // Why the last open or read failed, as one short phrase, or nothing.
    const failure& failed() const { return failed_; }

    // The bytes of a piece shorter than a record at the end of the file,
    // once next_records() has returned an empty span there.
    std::size_t short_tail() const { return short_tail_; }

    // True when the file holds at least one whole record. Either way the
    // next read starts at the first record.
    bool has_record();

    // Moves to the record at `index` (0 for the first), so that the next
    // read starts there. Returns false when the file can't be positioned.
    bool seek_record(std::uint64_t index);

    // Reads on from where the last read stopped, in a large block, and
    // returns the whole records read, record_size bytes each, oldest
    // first. Returns an empty span at the end of the file and when a read
    // fails; a piece shorter than a record at the end is no record.
    std::span<const unsigned char> next_records();

    void close();

private:
    bool open_with(int flags);

    std::string path_;
    int fd_ = -1;
    std::unique_ptr<unsigned char[]> block_;
    std::size_t block_length_ = 0;
    bool ended_ = false;
    failure failed_;
    std::size_t short_tail_ = 0;
};

// Empties the record file at `path`, creating it when it is missing.
// Returns false when it can't be opened.
bool clear_record_file(const std::string& path);
