#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_reader.h"

// The rows of a block's whole lines, read on a thread of their own; their
// views point into the block and into the words kept here. With `only`,
// the rows of that pupil and no other: a line whose number is plainly
// another's is passed over unread, and unnoted.
class block_rows {
public:
    void read(std::string_view lines, std::optional<std::int32_t> only = std::nullopt);

    const std::vector<history_row>& rows() const { return rows_; }
    // The rows in runs that go to one test as test_grouper takes them,
    // each row as the one before it but for its question and its answer:
    // the same id, time, pupil, words and kind, and without an id, a
    // higher question. Most runs are a whole test.
    std::size_t run_count() const { return run_starts_.size(); }
    std::span<const history_row> run(std::size_t i) const;
    std::uint64_t left_out() const { return left_out_; }

private:
    void start_run_or_join();

    std::vector<history_row> rows_;
    std::vector<std::size_t> run_starts_;
    std::deque<std::string> kept_;
    std::uint64_t left_out_ = 0;
};
