#include "reports/export.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "reports/results.h"
#include "records/student.h"
#include "console/words.h"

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
    if (word.empty())
        return false;
    switch (word.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

// Printable ASCII but for the quote and the comma: a field takes it as it
// is. Most words are nothing else.
bool plain(char c)
{
    return c >= 0x20 && c < 0x7f && c != '"' && c != ',';
}

void put_word(std::string& out, std::string_view stored)
{
    if (std::ranges::all_of(stored, plain) && !looks_like_formula(stored)) {
        out += stored;
        return;
    }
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
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void put_line(std::string& out, const unsigned char* record)
{
    put_word(out, record_text1(record));
    out += ',';
    put_number(out, record_number(record));
    out += ',';
    put_word(out, record_text2(record));
    out += ',';
    put_number(out, record_score(record));
    out += "\r\n";
}

// A cache line of its own, as its worker writes to it all the time.
struct alignas(64) worker_lines {
    std::string text;
};

} // namespace

int export_records()
{
    bool written = true;
    auto write = [&written](const std::string& text) {
        written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && written;
    };
#ifdef _WIN32
    // The line ends are CR LF already, and must not become CR CR LF; the
    // byte-order mark lets spreadsheet programs there take the text for
    // UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    std::string start = "\xef\xbb\xbf";
#else
    std::string start;
#endif
    start += header;
    // Each worker writes its chunks' lines, and hands them on in order;
    // nothing at all is written for a file that can't be opened.
    std::vector<worker_lines> lines(worker_count());
    const reading outcome = read_record_chunks(
        [&lines](std::size_t worker, std::span<const unsigned char> records, std::uint64_t) {
            for (std::size_t at = 0; at < records.size(); at += record_size)
                put_line(lines[worker].text, records.data() + at);
        },
        [&](std::size_t worker) {
            if (!start.empty()) {
                write(start);
                start.clear();
            }
            write(lines[worker].text);
            lines[worker].text.clear();
        });
    return finish_report(outcome, written);
}
