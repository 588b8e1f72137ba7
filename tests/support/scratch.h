#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A folder of the test's own, removed when the test ends.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    std::string read(std::string_view name) const;
    void write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// The whole of a file, as bytes; empty when it can't be read.
std::string file_bytes(const std::filesystem::path& path);
