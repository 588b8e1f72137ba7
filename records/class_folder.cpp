/*
 * Names this computer's record file and history in a class folder, lists those of the computers
 * that share it, and tells whether the folder can be used. The listing goes by the names' endings
 * alone. The refusal is judged by opening this computer's own record file.
 */
#include "records/class_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "files/checked_open.h"
#include "files/computer_name.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t id_length = 8;

bool safe_byte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string in_folder(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

} // namespace

std::string computer_file_name(std::string_view host, std::string_view id)
{
    // Host "lab pc.3" with id "4f2a-91c07be" gives "lab_pc_3-4f2a91c0": other bytes are replaced
    // in the host but skipped in the id.
    std::string name;
    for (char c : host)
        name += safe_byte(c) ? c : '_';
    if (name.empty())
        name = "computer";
    std::string short_id;
    for (char c : id)
        if (short_id.size() < id_length && safe_byte(c) && c != '-' && c != '_')
            short_id += c;
    return short_id.empty() ? name : name + "-" + short_id;
}

own_files own_files_of(const std::string& folder)
{
    // A variable set to nothing still replaces the host name and gives "computer"; the machine id
    // is used either way.
    const char* given = std::getenv(test_computer_variable);
    const std::string name = computer_file_name(given != nullptr ? given : host_name(), machine_id());
    return {in_folder(folder, name + ".dat"), in_folder(folder, name + ".csv")};
}

bool list_class_folder(const std::string& folder, class_files& files, std::string& why)
{
    files.folder = folder;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".dat"))
            files.record_files.push_back(in_folder(folder, name));
        else if (name.ends_with(".csv"))
            files.histories.push_back(in_folder(folder, name));
    }
    // An error ends the loop as the folder's end does, so the two are told apart here. Names found
    // before it stay in `files`, unsorted.
    if (error) {
        why = error.message();
        return false;
    }
    std::ranges::sort(files.record_files);
    std::ranges::sort(files.histories);
    return true;
}

std::string class_folder_refusal(const std::string& folder)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return "no such folder";
    // The open checks what every open of the folder's files checks: a
    // link on the way to them where others may write is refused.
    failure why;
    const int fd = open_checked_file(own_files_of(folder).records, O_RDONLY, &why);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    // A record file not there yet is no refusal, as the folder itself was found above.
    return errno == ENOENT ? std::string() : why.why();
}
