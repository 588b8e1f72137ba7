#pragma once

#include <cstdint>
#include <deque>
#include <optional>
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
    std::uint64_t left_out() const { return left_out_; }

private:
    std::vector<history_row> rows_;
    std::deque<std::string> kept_;
    std::uint64_t left_out_ = 0;
};
