/*
 * Turns the bytes of an old record file into checked records. Each block read goes through the
 * line end undoer into the caller's vector, which is then cut at the last whole record; the bytes
 * after the cut wait in a member for the next call. The calls therefore depend on each other and
 * must run in file order. The first failure is kept, and every later call then gives nothing.
 */
#include "records/old_records.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "files/file_io.h"
#include "records/student.h"

namespace {

constexpr unsigned char carriage_return = 0x0d;
constexpr unsigned char line_feed = 0x0a;

// Returns the reason why the record in the file's layout at `bytes` is not
// one that the old program wrote, or nothing when it is one.
std::optional<std::string> check_record(const unsigned char* bytes)
{
    // Read by offset from the bytes, which need no alignment for it.
    const std::int32_t score = get_int32(bytes + offsetof(student, score));
    if (score < 0 || score > 100)
        return "has a score of " + std::to_string(score) + ", not 0 to 100";
    if (!std::memchr(bytes + offsetof(student, text1), 0, sizeof student::text1))
        return std::string("has no zero byte in its first word");
    if (!std::memchr(bytes + offsetof(student, text2), 0, sizeof student::text2))
        return std::string("has no zero byte in its second word");
    return std::nullopt;
}

} // namespace

void old_records::next(std::vector<unsigned char>& records, std::size_t at_least)
{
    // The loop reads only while less than the wanted size is there, and a block adds at most its
    // own bytes and one held 0D, so the vector does not grow again while it is filled.
    records.reserve(at_least + import_block_size + record_size);
    records.assign(piece_.begin(), piece_.end());
    while (error_.empty() && !ended_ && records.size() < std::max(at_least, record_size)) {
        const ssize_t got = read_fully(fd_, block_.get(), import_block_size);
        if (got < 0) {
            // Saved before the strings are built, as an allocation may change errno.
            const int why = errno;
            return fail(records, std::string("reading failed: ") + std::strerror(why));
        }
        // Only a read of nothing is the end; a short block is followed by one more read.
        ended_ = got == 0;
        if (ended_)
            undoer_.finish(records);
        else
            undoer_.feed({block_.get(), static_cast<std::size_t>(got)}, records);
    }
    if (!error_.empty()) {
        records.clear();
        return;
    }
    // With 208-byte records, a first block of 65536 bytes without a 0D gives 315 records (65520
    // bytes) and a piece of 16.
    const std::size_t whole = records.size() - records.size() % record_size;
    for (std::size_t at = 0; at < whole; at += record_size, ++checked_)
        if (std::optional<std::string> why = check_record(records.data() + at))
            return fail(records, "record " + std::to_string(checked_ + 1) + " " + *why);
    // Copied before the resize drops these bytes.
    piece_.assign(records.begin() + static_cast<std::ptrdiff_t>(whole), records.end());
    records.resize(whole);
    // Whole records in front of a last piece are handed out first; the call after that finds only
    // the piece and fails.
    if (ended_ && whole == 0 && !piece_.empty())
        return fail(records, "record " + std::to_string(checked_ + 1) + " is cut short ("
                                 + std::to_string(piece_.size()) + " of " + std::to_string(record_size) + " bytes)");
}

// A run of bytes without a 0D at a time: the block is copied in spans, and
// only a 0D is looked at on its own.
void line_end_undoer::feed(std::span<const unsigned char> block, std::vector<unsigned char>& out)
{
    std::size_t at = 0;
    // An empty block shows nothing of what follows, so the 0D stays held.
    if (held_cr_ && !block.empty()) {
        held_cr_ = false;
        if (block[0] == line_feed) {
            out.push_back(line_feed);
            at = 1;
        } else {
            // The block's first byte is not used up here: it may be a 0D itself, and the loop
            // looks at it.
            out.push_back(carriage_return);
        }
    }
    while (at < block.size()) {
        const std::span<const unsigned char> rest = block.subspan(at);
        const void* cr = std::memchr(rest.data(), carriage_return, rest.size());
        const std::size_t run = cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - rest.data())
                                   : rest.size();
        out.insert(out.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(run));
        at += run;
        if (at == block.size())
            return;
        if (at + 1 == block.size()) {
            held_cr_ = true;
            return;
        }
        const bool line_end = block[at + 1] == line_feed;
        out.push_back(line_end ? line_feed : carriage_return);
        // After a lone 0D only that byte is passed, so in 0D 0D 0A the second 0D still meets its
        // 0A, and the result is 0D 0A.
        at += line_end ? 2 : 1;
    }
}

void line_end_undoer::finish(std::vector<unsigned char>& out)
{
    if (held_cr_)
        out.push_back(carriage_return);
    held_cr_ = false;
}
