#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/scratch.h"

// A file the tests keep beside them (a history to start from, an output
// as it must be): its bytes, and a failure of the test when it has none.
inline std::string kept_bytes(const std::filesystem::path& path)
{
    std::string bytes = file_bytes(path);
    if (bytes.empty())
        ADD_FAILURE() << "no " << path.string();
    return bytes;
}
