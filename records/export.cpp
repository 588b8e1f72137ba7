#include "records/export.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "records/results.h"
#include "records/student.h"
#include "records/words.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

// CSV as RFC 4180 has it: CR LF after every line, a field that holds a
// comma, a quote or a line break in quotes, with its quotes doubled.

namespace {

constexpr std::string_view header = "first_word,number,second_word,score\r\n";

// Spreadsheet programs read a cell that starts with one of these as a
// formula; a leading quote makes it text (OWASP's advice against CSV
// injection).
bool looks_like_formula(std::string_view word)
{
    return !word.empty() && std::string_view("=+-@\t\r").find(word.front()) != std::string_view::npos;
}

void put_word(std::string& out, std::string_view stored)
{
    const std::string word = word_as_utf8(stored);
    const bool quoted = word.find_first_of(",\"\r\n") != std::string::npos;
    if (quoted)
        out += '"';
    if (looks_like_formula(word))
        out += '\'';
    for (char c : word) {
        if (c == '"')
            out += '"';
        out += c;
    }
    if (quoted)
        out += '"';
}

void put_number(std::string& out, std::int32_t value)
{
    char digits[16];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

// Output goes out in pieces of about this size, not a line at a time.
constexpr std::size_t flush_at = 1 << 16;

bool flush(std::string& out)
{
    bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return written;
}

} // namespace

int export_records()
{
    std::string out;
    out.reserve(flush_at * 2);
#ifdef _WIN32
    // The line ends are CR LF already, and must not become CR CR LF; the
    // byte-order mark lets spreadsheet programs there take the text for
    // UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    out += "\xef\xbb\xbf";
#endif
    out += header;
    bool written = true;
    bool opened = false; // nothing at all is written for a file that can't be opened
    const reading outcome = read_record_blocks([&](std::span<const unsigned char> block) {
        opened = true;
        for (std::size_t at = 0; at < block.size(); at += record_size) {
            const student record = decode_record(block.data() + at);
            put_word(out, record.text1);
            out += ',';
            put_number(out, record.number);
            out += ',';
            put_word(out, record.text2);
            out += ',';
            put_number(out, record.score);
            out += "\r\n";
        }
        if (out.size() >= flush_at)
            written = flush(out) && written;
    });
    if (opened || outcome.ok)
        written = flush(out) && written;
    written = std::fflush(stdout) == 0 && written;
    const int status = report_reading(outcome);
    if (status == 0 && !written) {
        std::perror("sumdrill: standard output");
        return 1;
    }
    return status;
}
