#pragma once

#include <cstdint>
#include <vector>

#include "reports/results.h"

// Student rows gathered apart, by the workers of one file or from
// several files, made one list in the order of their numbers.

// A list of rows and the order of their numbers: order[k] is the place
// in `rows` of the row with the k-th lowest number.
struct sorted_rows {
    std::vector<student_results>* rows = nullptr;
    std::vector<std::uint32_t> order;
};

// The rows of every list as one list in the order of their numbers, a
// number's rows merged in the order of the lists: with `later_files`, a
// later list's latest record is the later one, otherwise that with the
// later place in the file. The rows are taken from the lists, which are
// emptied. Works on several cores.
std::vector<student_results> merged_rows(std::vector<sorted_rows>& lists, bool later_files);

// Adds `more`, the same number's records in another part of the file or
// in a later file, to `row`.
void merge(student_results& row, student_results&& more, bool later_file);
