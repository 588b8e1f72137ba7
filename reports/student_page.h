#pragma once

#include <cstdint>
#include <string>

// One pupil's page, for a parent's evening or the pupil's file, from the
// history at `history` alone: their words, their tests' scores over time,
// their facts as a map, their kinds, their speed beside the class's, and
// their practice. Written to standard output; returns the exit status, 1
// when the history can't be read or holds no row of the number.
int print_student_page(const std::string& history, std::int32_t number, int fluent_seconds);
