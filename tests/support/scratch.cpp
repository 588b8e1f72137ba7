/*
 * Makes a uniquely named folder under the system's temporary directory and removes it with its
 * owner. Files go in and out as raw bytes.
 */
#include "support/scratch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

scratch_dir::scratch_dir()
{
    // mkdtemp writes the final name over the X's, so it needs a string it can change.
    std::string pattern = (fs::temp_directory_path() / "sumdrill-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = pattern;
}

scratch_dir::~scratch_dir()
{
    std::error_code ignored;
    // Without owner rights on the folder, its entries could not be removed. The error code keeps
    // the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string scratch_dir::read(std::string_view name) const
{
    return file_bytes(path_ / name);
}

void scratch_dir::write(std::string_view name, std::string_view bytes) const
{
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
