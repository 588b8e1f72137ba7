#pragma once

// What tells two names of one file apart from names of two files (a
// second name, `./a.dat` for `a.dat`, a hard link): the volume, and the
// file on it.

#include <optional>
#include <string>
#include <utility>

using file_identity = std::pair<unsigned long long, unsigned long long>;

// Nothing when the file can't be looked at.
std::optional<file_identity> identity_of(int fd);
std::optional<file_identity> identity_of(const std::string& path);
