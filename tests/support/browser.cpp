/*
 * Finds a Chromium, runs it without a window on a page of a scratch folder, and counts the pixels
 * and colours of a PNG picture. The browser is a child process with its streams sent to files,
 * watched by polling and killed when it takes too long. A failed run gives false and an unreadable
 * picture gives nothing, so callers see no exception for either.
 */
#include "support/browser.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

std::optional<std::string> find_browser()
{
    const char* path = std::getenv("PATH");
    // An unset PATH is searched as an empty one, since a string can't be made from a null pointer.
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::filesystem::path candidate = std::filesystem::path(folder) / name;
            if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
        }
    return std::nullopt;
}

namespace {

// In the child: the browser in a session of its own, its streams where
// they go. Never returns.
[[noreturn]] void start_browser(std::vector<char*>& argv, const scratch_dir& folder, const std::string& out)
{
    // The new session also makes a process group whose id is the child's pid; the kill by negative
    // pid in run_browser relies on it to reach the browser's helper processes.
    setsid();
    const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open((folder / "browser.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int nothing = open("/dev/null", O_RDONLY);
    if (to < 0 || errors < 0 || nothing < 0)
        _exit(126);
    dup2(nothing, STDIN_FILENO);
    dup2(to, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
}

} // namespace

bool run_browser(const std::string& browser, const scratch_dir& folder, const std::string& what,
                 const std::string& out, const std::string& window, const std::string& page)
{
    return run_browser(browser, folder, std::vector<std::string>{what}, out, window, page);
}

bool run_browser(const std::string& browser, const scratch_dir& folder, const std::vector<std::string>& switches,
                 const std::string& out, const std::string& window, const std::string& page)
{
    // The profile lies in the scratch folder, so no run touches the user's own browser or finds it
    // already open.
    std::vector<std::string> words = {browser, "--headless", "--disable-gpu", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update",
                                      "--disable-sync", "--user-data-dir=" + (folder / "profile").string(),
                                      "--window-size=" + window};
    words.insert(words.end(), switches.begin(), switches.end());
    words.push_back("file://" + (folder / page).string());
    if (geteuid() == 0)
        words.insert(words.begin() + 1, "--no-sandbox"); // its sandbox refuses to run as root
    // execv wants pointers to changeable characters and a null at the end. They point into
    // `words`, which must not be changed from here on.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        start_browser(argv, folder, out);
    if (pid < 0)
        return false;
    for (int waited_ms = 0;; waited_ms += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // The waitpid after the kill waits for the child to be gone and frees its process entry.
        if (waited_ms > 60000) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        usleep(20000);
    }
}

std::optional<picture> look_at(const std::string& png)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str()))
        return std::nullopt;
    // Set before the size is worked out: the format decides that a pixel takes 3 bytes, whatever
    // the file itself holds.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return std::nullopt;
    picture seen;
    std::set<std::uint32_t> colours;
    const auto colour_at = [&rgb](std::size_t i) {
        // Packs a pixel into one number, so 255, 128, 0 becomes 0xff8000, and equal numbers mean
        // equal colours.
        return static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    };
    seen.pixels = rgb.size() / 3;
    for (std::size_t i = 0; i < seen.pixels; ++i) {
        colours.insert(colour_at(i));
        // The comparison adds 1 or 0; a picture of a single colour leaves the count at 0.
        seen.unlike_the_first += colour_at(i) != colour_at(0);
    }
    seen.colours = colours.size();
    return seen;
}
