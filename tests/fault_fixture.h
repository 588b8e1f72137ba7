#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/pupil.h"
#include "support/records.h"

// What the tests of the disk's and the folder's faults share: the records
// the file held before, the test that adds one, and folders' modes.

inline const std::vector<stored_record> earlier = {
    {"wang", 101, 93, "grade3"},
    {"\xe6\x9d\x8e", -2, 0, std::string(99, 'w')},
    {"zhang", 300, 100, "y"},
};

inline std::vector<stored_record> earlier_and(const stored_record& added)
{
    std::vector<stored_record> records = earlier;
    records.push_back(added);
    return records;
}

inline const plan zhao{{0, 1, 2, 3, 0, 0, 1, 0, 2, 0}, "zhao", 4711, "grade2"};

inline void set_mode(const std::filesystem::path& path, std::filesystem::perms mode)
{
    std::filesystem::permissions(path, mode, std::filesystem::perm_options::replace);
}

inline constexpr std::filesystem::perms private_folder =
    std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec
    | std::filesystem::perms::others_read | std::filesystem::perms::others_exec;
