/*
 * Reads CSV text strictly and turns the driver's form of Windows output back into the bytes sent.
 * read_csv moves one position through the text: read_field stops behind a field, and the caller
 * then accepts only a comma or CR LF.
 */
#include "support/csv.h"

#include <cstddef>
#include <utility>

#include "support/command.h"

namespace {

// Reads the field that starts at `at`, quoted or not, and leaves `at`
// after it. False when it breaks a rule.
bool read_field(std::string_view text, std::size_t& at, std::string& field)
{
    if (at < text.size() && text[at] == '"') {
        for (++at;; ++at) {
            if (at >= text.size())
                return false;
            if (text[at] == '"') {
                // Two quotes stand for one and the field goes on; a single one ends it.
                if (at + 1 < text.size() && text[at + 1] == '"') {
                    field += '"';
                    ++at;
                    continue;
                }
                ++at;
                return true;
            }
            field += text[at];
        }
    }
    // May read nothing, so `a,,b` has an empty field in the middle.
    while (at < text.size() && text[at] != ',' && text[at] != '\r') {
        if (text[at] == '"' || text[at] == '\n')
            return false;
        field += text[at++];
    }
    return true;
}

} // namespace

std::optional<csv_rows> read_csv(std::string_view text)
{
    csv_rows read;
    std::vector<std::string> line;
    std::size_t at = 0;
    for (;;) {
        std::string field;
        if (!read_field(text, at, field))
            return std::nullopt;
        line.push_back(std::move(field));
        if (at < text.size() && text[at] == ',') {
            ++at;
            continue;
        }
        // Also refuses text after a closing quote, a last line without its end, and empty text.
        if (text.substr(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        read.push_back(std::move(line));
        line.clear();
        if (at == text.size())
            return read;
    }
}

std::string as_sent(const std::string& received)
{
    if (!windows_program())
        return received;
    const std::string lone_lf = "<LF without CR>";
    std::string sent;
    for (std::size_t i = 0; i < received.size(); ++i) {
        // The mark and its LF become one LF; the loop's own ++i steps over the LF. The mark must
        // stay the same as the one line_ends writes.
        if (received.compare(i, lone_lf.size() + 1, lone_lf + '\n') == 0) {
            sent += '\n';
            i += lone_lf.size();
        } else {
            sent += received[i] == '\n' ? std::string("\r\n") : std::string(1, received[i]);
        }
    }
    return sent;
}
