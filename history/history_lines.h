#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_reader.h"
#include "history/own_fields.h"

// The rows of a block's whole lines, read on a thread of their own; their
// views point into the block and into the words kept here. With `only`,
// the rows of that pupil and no other: a line whose number is plainly
// another's is passed over unread, and unnoted.
//
// The rows are kept in runs that go to one test as test_grouper takes
// them, each row as the one before it but for its question and its
// answer: the same id, time, pupil, words and kind, and without an id, a
// higher question. Most runs are a whole test. A run keeps its first row
// whole and of the others what is their own, so that a block's rows take
// less room than its lines.
class block_rows {
public:
    void read(std::string_view lines, std::optional<std::int32_t> only = std::nullopt);

    std::size_t run_count() const { return runs_.size(); }
    std::size_t run_size(std::size_t run) const;
    // The run's row `i`, whole.
    history_row row(std::size_t run, std::size_t i) const;
    std::uint64_t left_out() const { return left_out_; }

private:
    struct run_of_rows {
        history_row first;
        std::size_t start = 0; // of its rows' own fields
    };

    void keep(const history_row& row);

    std::vector<run_of_rows> runs_;
    std::vector<own_fields> own_; // of every row, the first of each run's too
    std::deque<std::string> kept_;
    std::uint64_t left_out_ = 0;
};
