/*
 * Keeps an import's note as a small text file of three lines: a heading, three decimal numbers and
 * the old file's name. Writing replaces the note as a whole, and reading takes it only when every
 * part parses.
 */
#include "records/import_note.h"

#include <cstdio>
#include <sstream>

#include <unistd.h>

#include "files/file_io.h"
#include "files/checked_open.h"

namespace {

constexpr const char* note_heading = "sumdrill import";

} // namespace

std::string import_note_path(const std::string& record_path)
{
    return record_path + ".importing";
}

std::optional<import_note> read_import_note(const std::string& record_path)
{
    const int fd = open_checked_file(import_note_path(record_path), O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    unsigned char bytes[4096];
    const ssize_t got = read_fully(fd, bytes, sizeof bytes);
    ::close(fd);
    if (got <= 0)
        return std::nullopt;
    std::istringstream in(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(got)));
    std::string heading;
    import_note note;
    // The get() takes the line end behind the digest; without it the next getline would stop there
    // and give an empty name. A getline that runs out of bytes before a line end sets eof.
    if (!std::getline(in, heading) || heading != note_heading || !(in >> note.start >> note.records >> note.digest)
        || in.get() != '\n' || !std::getline(in, note.old_path) || in.eof())
        return std::nullopt; // its last line is ended, or it was cut short
    return note;
}

bool write_import_note(const std::string& record_path, const import_note& note)
{
    const int fd = open_checked_file(import_note_path(record_path), O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    // Start 4160, 3 records and digest 99 make the second line "4160 3 99".
    const std::string text = std::string(note_heading) + "\n" + std::to_string(note.start) + " "
                             + std::to_string(note.records) + " " + std::to_string(note.digest) + "\n"
                             + note.old_path + "\n";
    const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Closed first, so that the descriptor is given back after a failed write too.
    return ::close(fd) == 0 && whole;
}

void remove_import_note(const std::string& record_path)
{
    (void)std::remove(import_note_path(record_path).c_str());
}
