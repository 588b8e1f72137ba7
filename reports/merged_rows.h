#pragma once

#include <cstdint>
#include <vector>

#include "reports/results.h"

// Student rows gathered apart, by the workers of one file or from
// several files, made one list in the order of their numbers.

// A list of rows in the order of their numbers, each with its number
// beside it, which the merge compares without going to the row.
struct sorted_rows {
    struct entry {
        std::int32_t number;
        student_results* row;
    };
    std::vector<entry> rows;
};

// The rows of every list as one list in the order of their numbers. A
// number's rows are merged, in the order of the lists, into its row of
// the first list that has it, which stays where it is kept: with
// `later_files`, a later list's latest record is the later one, otherwise
// that with the later place in the file. Works on several cores.
std::vector<student_results*> merged_rows(const std::vector<sorted_rows>& lists, bool later_files);

// Adds `more`, the same number's records in another part of the file or
// in a later file, to `row`.
void merge(student_results& row, student_results&& more, bool later_file);
