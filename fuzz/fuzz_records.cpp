// The record file's loading and the search's pass over it, fed arbitrary
// file contents. The first three bytes choose how often the rest is
// repeated to make the file (so that a pass crosses many read blocks), which
// student number is searched for and how many matches are declined.
// Everything found is judged against the file's bytes, decoded here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "records/record_file.h"
#include "screens/search.h"
#include "records/student.h"
#include "console/encoding.h"

namespace {

[[noreturn]] void fail(const char* what, int line)
{
    std::fprintf(stderr, "fuzz_records:%d: %s\n", line, what);
    std::abort();
}

#define CHECK(condition) ((condition) ? (void)0 : fail(#condition, __LINE__))

// The record file lives in memory, so that an input costs no disk work:
// the program opens it by its name under /proc as it would any file.
int memory_file = -1;
std::string memory_path; // the record file, as the reader and the search are given it

void write_file(const std::string& bytes)
{
    CHECK(ftruncate(memory_file, 0) == 0);
    CHECK(pwrite(memory_file, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
}

std::int32_t little_endian(const char* bytes)
{
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
        bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int32_t>(bits);
}

// A word of the file as the program must show it: up to its zero byte,
// and never more than 99 bytes.
std::string_view word(const char* field)
{
    return {field, strnlen(field, word_max)};
}

// A record as the file's bytes say it must be read, its words pointing
// into the file.
struct expected_record {
    std::string_view text1;
    std::int32_t number = 0;
    std::int32_t score = 0;
    std::string_view text2;
};

// Every whole record of the file, worked out once for all the checks.
std::vector<expected_record> expected_records(const std::string& file)
{
    std::vector<expected_record> records(file.size() / record_size);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const char* record = file.data() + i * record_size;
        records[i] = {word(record + offsetof(student, text1)), little_endian(record + offsetof(student, number)),
                      little_endian(record + offsetof(student, score)), word(record + offsetof(student, text2))};
    }
    return records;
}

void check_decoded(const student& got, const expected_record& want)
{
    CHECK(std::memchr(got.text1, '\0', sizeof got.text1) != nullptr);
    CHECK(std::memchr(got.text2, '\0', sizeof got.text2) != nullptr);
    CHECK(got.text1 == want.text1);
    CHECK(got.text2 == want.text2);
    CHECK(got.number == want.number);
    CHECK(got.score == want.score);
}

void check_reader(const std::string& file, const std::vector<expected_record>& expected)
{
    record_reader reader(memory_path);
    CHECK(reader.open());
    CHECK(reader.has_record() == (file.size() >= record_size));
    std::size_t count = 0;
    for (auto block = reader.next_records(); !block.empty(); block = reader.next_records()) {
        CHECK(block.size() % record_size == 0);
        for (std::size_t at = 0; at < block.size(); at += record_size) {
            const unsigned char* bytes = block.data() + at;
            CHECK((count + 1) * record_size <= file.size());
            CHECK(std::memcmp(bytes, file.data() + count * record_size, record_size) == 0);
            CHECK(record_number(bytes) == expected[count].number);
            check_decoded(decode_record(bytes), expected[count]);
            ++count;
        }
    }
    CHECK(count == expected.size());
    // Nobody appends to the memory file, so a piece at its end stays.
    CHECK(reader.short_tail() == file.size() % record_size);
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::size_t occurrences(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Runs the search with `typed` as its standard input and returns what it
// printed; it must leave just `unread` of the input.
std::string search(const std::string& typed, const std::string& unread)
{
    std::FILE* in = fmemopen(const_cast<char*>(typed.data()), typed.size(), "r");
    char* printed = nullptr;
    std::size_t printed_size = 0;
    std::FILE* out = open_memstream(&printed, &printed_size);
    CHECK(in != nullptr && out != nullptr);
    std::FILE* saved_in = stdin;
    std::FILE* saved_out = stdout;
    stdin = in;
    stdout = out;
    sda(memory_path);
    std::fflush(out);
    stdin = saved_in;
    stdout = saved_out;
    std::string left;
    for (int c = std::getc(in); c != EOF; c = std::getc(in))
        left += static_cast<char>(c);
    CHECK(left == unread);
    std::fclose(in);
    std::fclose(out);
    std::string text(printed, printed_size);
    std::free(printed);
    return text;
}

void check_search(const std::vector<expected_record>& expected, std::uint8_t which, std::uint8_t declines)
{
    const std::size_t count = expected.size();
    const bool typed_a_number = which < 0xf0;
    std::int32_t number = count > 0 ? expected[which % count].number : which;
    std::string typed = typed_a_number ? std::to_string(number) + "\n" : "x\n";
    std::vector<expected_record> matches;
    for (std::size_t i = 0; i < count && typed_a_number; ++i)
        if (expected[i].number == number)
            matches.push_back(expected[i]);
    const std::size_t declined = declines % 4;
    for (std::size_t i = 0; i < declined && i < matches.size(); ++i)
        typed += i % 2 == 1 ? "yes\n" : "n\n";
    if (matches.size() > declined)
        typed += (declines & 4) != 0 ? "Y\n" : "y\n";

    std::fill(std::begin(stu), std::end(stu), student{});
    // Without a record the search asks nothing. Otherwise it leaves the end
    // of the last line it read, as "%d" and "%s" do, unless it dropped a
    // line that was not a number.
    std::string printed = count == 0         ? search("\n", "\n")
                          : typed_a_number ? search(typed, "\n")
                                           : search(typed, "");

    if (count == 0) {
        CHECK(ends_with(printed, "no information\n"));
        return;
    }
    std::string tail = "不能找到该学生！！\n";
    if (matches.size() > declined) {
        const expected_record& shown = matches[declined];
        tail = "输出学生信息如下：\n\n";
        tail.append(shown.text1).append("\t").append(std::to_string(shown.number)).append("\t");
        tail.append(shown.text2).append("\t").append(std::to_string(shown.score));
    }
    CHECK(ends_with(printed, tail));
    // The shown record's words may hold any text; the prompts stand before.
    std::string asked = printed.substr(0, printed.size() - tail.size());
    CHECK(occurrences(asked, "请输入学号：\n") == 1);
    CHECK(occurrences(asked, "找到该学生了，展出请按y或者Y！\n") == std::min(matches.size(), declined + 1));
    // The first records of the file are the table's now.
    if (typed_a_number)
        for (std::size_t i = 0; i < std::min<std::size_t>(count, table_slots); ++i)
            check_decoded(stu[i], expected[i]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The search's texts are checked in UTF-8.
    setenv("LC_ALL", "C.UTF-8", 1);
    choose_console_encoding();
    CHECK(console_encoding() == text_encoding::utf8);
    memory_file = memfd_create("date.txt", MFD_CLOEXEC);
    CHECK(memory_file >= 0);
    memory_path = "/proc/self/fd/" + std::to_string(memory_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    // Mostly once; now and then many times, past many read blocks (a few
    // records each in this build) and past the table's ten slots.
    const std::size_t repeats = data[0] < 0xf0 ? 1 : 1 + (data[0] - 0xef) * 4;
    constexpr std::size_t largest = 16384;
    const std::string_view piece(reinterpret_cast<const char*>(data + 3), size - 3);
    // Kept from input to input, so that a large file costs no new memory.
    static std::string file;
    file.reserve(std::max(largest, piece.size()));
    file = piece;
    for (std::size_t i = 1; i < repeats && file.size() + piece.size() <= largest; ++i)
        file += piece;

    write_file(file);
    const std::vector<expected_record> expected = expected_records(file);
    check_reader(file, expected);
    check_search(expected, data[1], data[2]);
    return 0;
}
