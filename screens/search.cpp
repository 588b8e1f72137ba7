#include "screens/search.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "records/record_file.h"
#include "records/student.h"
#include "console/input.h"
#include "console/terminal.h"
#include "console/texts.h"

std::optional<std::int32_t> read_student_number()
{
    number_read number = read_number_or_leave();
    if (number.status == read_status::ok)
        return number.value;
    drop_line();
    return std::nullopt;
}

namespace {

// Only the whole word "y" or "Y" accepts.
bool accepted()
{
    word_read answer = read_word_or_leave(1);
    return answer.status == read_status::ok && (answer.text == "y" || answer.text == "Y");
}

// The records with the number are kept for the offers this many at a time,
// so that a file in which every record has it costs no more memory than a
// small one.
constexpr std::size_t offers_at_once = 1024;

struct matches {
    std::vector<student> records; // in file order
    std::uint64_t next = 0;       // the record after the last one looked at
    bool more = false;            // the scan stopped with offers_at_once found
};

// Collects the records with the number, from record `from` of the file
// (where its reader stands) on. The first records of the file also go
// into stu, as the table is the search's too.
matches find_records(record_reader& file, std::int32_t number, std::uint64_t from)
{
    matches found;
    found.next = from;
    for (auto block = file.next_records(); !block.empty(); block = file.next_records()) {
        for (std::size_t at = 0; at < block.size(); at += record_size) {
            const unsigned char* bytes = block.data() + at;
            if (found.next < table_slots)
                stu[found.next] = decode_record(bytes);
            ++found.next;
            if (record_number(bytes) != number)
                continue;
            found.records.push_back(decode_record(bytes));
            if (found.records.size() == offers_at_once) {
                found.more = true;
                return found;
            }
        }
    }
    return found;
}

// Offers each record in turn; returns true when one was accepted and shown.
bool offer(const std::vector<student>& records)
{
    for (const student& record : records) {
        put_line(texts().offer_student);
        if (accepted()) {
            // The text ends in a line end of its own: the blank line after
            // it is decoration.
            put_text(texts().student_shown);
            put_decoration("\n");
            put_text(std::string(record.text1) + '\t' + std::to_string(record.number) + '\t' + record.text2 + '\t'
                     + std::to_string(record.score));
            return true;
        }
    }
    return false;
}

// Offers the records with the number, in file order, and shows the one
// accepted. Returns false when none was.
bool offer_records(record_reader& file, std::int32_t number)
{
    matches found = find_records(file, number, 0);
    file.close();
    while (!offer(found.records)) {
        // More records have the number than one batch holds: the rest come
        // from the file as it is now.
        if (!found.more || !file.open() || !file.seek_record(found.next))
            return false;
        found = find_records(file, number, found.next);
        file.close();
    }
    return true;
}

} // namespace

void sda(const std::string& path)
{
    clear_screen();
    set_colour(search_colours);

    record_reader file(path);
    if (!file.open()) {
        put_line("can not open");
        return;
    }
    if (!file.has_record()) {
        put_line("no information");
        return;
    }

    put_line(texts().ask_student_number);
    std::optional<std::int32_t> number = read_student_number();
    if (!number || !offer_records(file, *number))
        put_line(texts().student_not_found);
}

void search_class_folder(std::span<const std::string> paths)
{
    clear_screen();
    set_colour(search_colours);

    // A computer that has had no test yet has no file, and one that can't
    // be read is another computer's: the search looks through the others.
    std::vector<std::string> with_records;
    bool opened = false;
    for (const std::string& path : paths) {
        record_reader file(path);
        opened = file.open() || opened;
        if (file.has_record())
            with_records.push_back(path);
    }
    if (!opened && !paths.empty()) {
        put_line("can not open");
        return;
    }
    if (with_records.empty()) {
        put_line("no information");
        return;
    }

    put_line(texts().ask_student_number);
    const std::optional<std::int32_t> number = read_student_number();
    if (number)
        for (const std::string& path : with_records) {
            record_reader file(path);
            if (file.open() && offer_records(file, *number))
                return;
        }
    put_line(texts().student_not_found);
}
