/*
 * Works out which program the tests start and makes its output comparable. The words of the
 * command are read once and shared: command_argv puts the arguments after them, and
 * windows_program judges by the last of them, which in turn decides whether line_ends changes any
 * bytes.
 */
#include "support/command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& command_words()
{
    // Kept until the tests end, as command_argv hands out pointers into these words. A later
    // change of the variable has no effect here.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> found;
        if (const char* command = std::getenv("SUMDRILL_TEST_COMMAND")) {
            std::istringstream line(command);
            for (std::string word; line >> word;)
                found.push_back(word);
        }
        // An unset or blank variable gives no words; with this fallback, back() always has one to
        // return.
        if (found.empty())
            found.push_back(SUMDRILL_BINARY);
        return found;
    }();
    return words;
}

} // namespace

bool windows_program()
{
    const std::string& last = command_words().back();
    // The size is tested first, as size() - 4 would wrap for a shorter word.
    return last.size() > 4 && last.compare(last.size() - 4, 4, ".exe") == 0;
}

bool native_program()
{
    const char* command = std::getenv("SUMDRILL_TEST_COMMAND");
    return command == nullptr || command[0] == '\0';
}

std::string test_locale()
{
    const char* locale = std::getenv("SUMDRILL_TEST_LOCALE");
    return locale != nullptr && locale[0] != '\0' ? locale : "C";
}

const char* program_anyone_can_run()
{
    struct copy {
        fs::path folder;
        fs::path file;
        copy()
        {
            std::string pattern = (fs::temp_directory_path() / "sumdrill-program-XXXXXX").string();
            // mkdtemp writes the name it chose over the X's, so it needs the string's own buffer.
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
            folder = pattern;
            file = folder / "sumdrill";
            fs::copy_file(SUMDRILL_BINARY, file);
            const fs::perms anyone_may_run = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                             | fs::perms::others_read | fs::perms::others_exec;
            // mkdtemp gives the folder mode 700, which would keep other users out.
            fs::permissions(folder, anyone_may_run);
            fs::permissions(file, anyone_may_run);
        }
        ~copy()
        {
            // With an error code, a failed removal is not thrown out of the destructor.
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        copy(const copy&) = delete;
        copy& operator=(const copy&) = delete;
    };
    static const copy made;
    return made.file.c_str();
}

// The pointers to the arguments hold only as long as the caller's vector does.
std::vector<char*> command_argv(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& word : command_words())
        argv.push_back(const_cast<char*>(word.c_str()));
    for (const std::string& word : arguments)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

void line_ends::append(std::string& into, std::string_view bytes, bool ended)
{
    if (!windows_program()) {
        into.append(bytes);
        return;
    }
    for (char c : bytes) {
        // A held CR is written once the next byte shows that it began no CR LF, even in a later
        // call: CR CR LF gives CR LF.
        if (held_cr_ && c != '\n')
            into += '\r';
        if (!held_cr_ && c == '\n')
            into += "<LF without CR>";
        held_cr_ = c == '\r';
        if (!held_cr_)
            into += c;
    }
    if (ended && held_cr_)
        into += '\r';
}
