#pragma once

// The note an import keeps beside the record file while it adds records,
// so that the same import run again after it was cut short (a kill, a
// power cut of the machine that leaves the files) adds just the records
// that are missing.

#include <cstdint>
#include <optional>
#include <string>

struct import_note {
    std::uint64_t start = 0;   // where the import's first record stands
    std::uint64_t records = 0; // the old file's records
    std::uint64_t digest = 0;  // of the old file's records, import_digest
    std::string old_path;      // as it was named, for messages
};

// Whether two notes are of the same old file, under any name.
inline bool same_records(const import_note& one, const import_note& other)
{
    return one.records == other.records && one.digest == other.digest;
}

// The note's file: the name of the record file at `record_path` with
// ".importing" after it.
std::string import_note_path(const std::string& record_path);

// The note of an import into `record_path` that was cut short, or nothing.
// A note cut short itself was written before any record, and counts as none.
std::optional<import_note> read_import_note(const std::string& record_path);

bool write_import_note(const std::string& record_path, const import_note& note);
void remove_import_note(const std::string& record_path);

// A digest of a stream of records, to know the same old file again under
// any name: FNV-1a, 64 bits, a step for each eight bytes taken as one
// little-endian word (a last few as a shorter word), as a district's
// file of a million records would take longer to digest a byte at a time
// than to copy.
class import_digest {
public:
    void add(const unsigned char* bytes, std::size_t size)
    {
        std::size_t at = 0;
        for (; filled_ != 0 && at < size; ++at)
            take(bytes[at]);
        for (; at + word_size <= size; at += word_size)
            mix(word_at(bytes + at));
        for (; at < size; ++at)
            take(bytes[at]);
    }
    // With a word begun and not filled, as a word of those bytes.
    std::uint64_t value() const { return filled_ == 0 ? value_ : (value_ ^ word_) * prime; }

private:
    static constexpr std::size_t word_size = 8;
    static constexpr std::uint64_t prime = 0x100000001b3;

    // Written out, so that the compiler reads it as one load.
    static std::uint64_t word_at(const unsigned char* b)
    {
        using w = std::uint64_t;
        return w{b[0]} | w{b[1]} << 8 | w{b[2]} << 16 | w{b[3]} << 24 | w{b[4]} << 32 | w{b[5]} << 40 | w{b[6]} << 48
               | w{b[7]} << 56;
    }
    void mix(std::uint64_t word) { value_ = (value_ ^ word) * prime; }
    void take(unsigned char byte)
    {
        word_ |= std::uint64_t{byte} << (8 * filled_);
        if (++filled_ == word_size) {
            mix(word_);
            word_ = 0;
            filled_ = 0;
        }
    }

    std::uint64_t value_ = 0xcbf29ce484222325;
    std::uint64_t word_ = 0;
    std::size_t filled_ = 0;
};
