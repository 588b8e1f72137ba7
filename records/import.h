#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "files/failure.h"

// A record file written by the old program on Windows went through a text
// stream: every byte 0A of a record was written as 0D 0A, and nothing else
// was changed (a 0D alone, or a 1A, was written as it is). Such a file is
// longer than 208 bytes per record and is read by nobody but the import.

// Undoes that translation on a file read block by block: every 0D 0A
// becomes 0A, also when the 0D ends one block and the 0A starts the next.
class line_end_undoer {
public:
    // Appends the bytes that `block` stands for to `out`. A 0D at the end of
    // the block is held back until the next block or finish() shows what
    // follows it.
    void feed(std::span<const unsigned char> block, std::vector<unsigned char>& out);

    // Appends a 0D held back at the end of the file.
    void finish(std::vector<unsigned char>& out);

private:
    bool held_cr_ = false;
};

// The read block of the import, in bytes.
inline constexpr std::size_t import_block_size = std::size_t{64} * 1024;

struct import_result {
    failure failed; // one line, naming the file at fault and why; nothing when all were added
    std::uint64_t added = 0;
    std::uint64_t present = 0; // already added by the same import, cut short
};

// Reads the old program's record file `old_path`, undoing its line end
// translation, and checks every record: a whole number of records, each
// score 0 to 100, each word ended by a zero byte in its 100 bytes. Only
// when all are good are they appended to the record file at `record_path`,
// under its lock all the while; without the lock (after lock_wait_seconds)
// nothing is added. On any failure the error says which record first failed and why.
// The old file is read block by block, twice, never held whole; `old_path`
// is only read.
//
// While it adds records, a note beside the record file (import_note.h)
// says where they start. An import cut short (killed, or a failed write)
// leaves the note, and the same import run again counts the records it
// added before (`present`) and adds the rest, each record once. An import
// of another file is refused until that one is run again.
//
// `tell` is called once every record is in, under the lock, before the
// note goes: killed before it has told, the same import run again adds
// nothing and says so. The note is gone before the lock is given back.
//
// The same old file changed since its import was cut short is refused, and
// the refusal says how many of its records are there and the way out:
// `resume` goes on with it as it is now, its records already there found
// by their bytes.
using import_told = std::function<void(const import_result&)>;
import_result import_old_records(const std::string& record_path, const std::string& old_path,
                                 const import_told& tell = {}, bool resume = false);

// The command line that imports `old_path` into the record file at
// `record_path`, each name one word for a shell.
std::string import_command_line(const std::string& record_path, const std::string& old_path);
