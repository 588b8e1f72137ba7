#include "reports/export.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/results.h"
#include "files/side_by_side.h"
#include "files/csv_word.h"
#include "records/student.h"
#include "console/words.h"
#include "records/record_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

// CSV as RFC 4180 has it: CR LF after every line, a field that holds a
// comma, a quote or a line break in quotes, with its quotes doubled.

namespace {

constexpr std::string_view header = "first_word,number,second_word,score\r\n";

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
    append_csv_word(out, word_as_utf8(stored));
}

void put_number(std::string& out, std::int32_t value)
{
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void put_line(std::string& out, const unsigned char* record, const std::string& file_field)
{
    put_word(out, record_text1(record));
    out += ',';
    put_number(out, record_number(record));
    out += ',';
    put_word(out, record_text2(record));
    out += ',';
    put_number(out, record_score(record));
    out += file_field;
    out += "\r\n";
}

// A cache line of its own, as its worker writes to it all the time.
struct alignas(64) worker_lines {
    std::string text;
};

// One file's lines, each ending with `file_field`.
reading export_file(const std::string& path, const std::function<void(const std::string&)>& write,
                    const std::string& file_field)
{
    // Each worker writes its chunks' lines, and hands them on in order.
    std::vector<worker_lines> lines(cores_for_work());
    return read_record_chunks(path,
        [&](std::size_t worker, std::span<const unsigned char> records, std::uint64_t) {
            for (std::size_t at = 0; at < records.size(); at += record_size)
                put_line(lines[worker].text, records.data() + at, file_field);
        },
        [&](std::size_t worker) {
            write(lines[worker].text);
            lines[worker].text.clear();
        });
}

} // namespace

int export_records(std::span<const std::string> files)
{
    bool written = true;
    std::string start; // written with the first lines: nothing at all for a file that can't be opened
    auto write = [&](const std::string& text) {
        if (!start.empty()) {
            written = std::fwrite(start.data(), 1, start.size(), stdout) == start.size() && written;
            start.clear();
        }
        written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && written;
    };
#ifdef _WIN32
    // The line ends are CR LF already, and must not become CR CR LF; the
    // byte-order mark lets spreadsheet programs there take the text for
    // UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    start = "\xef\xbb\xbf";
#endif
    if (files.size() == 1) {
        start += header;
        return finish_report(export_file(files.front(), write, ""), written);
    }
    start += header.substr(0, header.size() - 2);
    start += ",file\r\n";
    int status = 0;
    for (const std::string& file : files) {
        std::string file_field = ",";
        put_word(file_field, file);
        status = std::max(status, finish_report(export_file(file, write, file_field), written));
    }
    return status;
}
