#pragma once

// The old program's record file, read for the import (import.h): block by
// block from where its descriptor stands, the line end translation undone,
// each record checked as soon as it is whole.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "records/import.h"
#include "records/student.h"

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
        next(given_, record_size);
        return given_;
    }

    // The same into `records`, reading on until they are at least
    // `at_least` bytes or the file ends.
    void next(std::vector<unsigned char>& records, std::size_t at_least);

    // Why the old file is not one to import, as a phrase; empty when
    // nothing failed.
    const std::string& error() const { return error_; }

private:
    void fail(std::vector<unsigned char>& records, const std::string& why)
    {
        error_ = why;
        records.clear();
    }

    int fd_;
    std::unique_ptr<unsigned char[]> block_;
    std::vector<unsigned char> piece_; // undone, the start of a record not yet whole
    std::vector<unsigned char> given_;
    std::uint64_t checked_ = 0;
    line_end_undoer undoer_;
    bool ended_ = false;
    std::string error_;
};

