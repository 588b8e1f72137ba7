#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The lines of a long table, made a block of rows at a time on several
// cores and written as they are made, in the table's order, so that no
// more than a few blocks' text is held at once.

inline constexpr std::size_t rows_a_block = 4096;

// Calls make(from, to, text) for the rows [from, to) of [0, count), a
// block of rows_a_block at a time, each block's `text` empty when it
// starts; then write(text), one block at a time, in the rows' order.
using make_rows = std::function<void(std::size_t from, std::size_t to, std::string& text)>;
void write_rows_in_order(std::size_t count, const make_rows& make, const std::function<void(const std::string&)>& write);

// Calls measure(from, to, worker) for the rows [from, to) of [0, count),
// one part a worker (0 to parts_to_measure(count) - 1), side by side.
std::size_t parts_to_measure(std::size_t count);
void measure_rows(std::size_t count, const std::function<void(std::size_t from, std::size_t to, std::size_t worker)>& measure);
