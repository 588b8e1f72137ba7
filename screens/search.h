#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Finds a record of the record file at `path` by student number and shows the one
// the user accepts. The search's given name in this system.
void sda(const std::string& path);

// The same through every record file of a class folder, one a computer,
// in the order given: the first record accepted in any of them is shown.
void search_class_folder(std::span<const std::string> paths);

// Reads a student number as the search does: the number typed, or nothing
// for text that is not a 32-bit number, which no record can have, whose
// line then goes.
std::optional<std::int32_t> read_student_number();
