// The learning history's reader and the report's pass over it, fed
// arbitrary file contents, in blocks of a few hundred bytes in this build
// so that small inputs cross them, long lines and torn ends included. The
// first byte chooses how often the rest is repeated to make the file.
// Every line must be a row or be counted as left out, and the report's
// sections must add up to the rows' tests.

#include <cstddef>
#include <numeric>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "history/history_file.h"
#include "history/history_reader.h"
#include "reports/history_report.h"
#include "reports/labels.h"

namespace {

[[noreturn]] void fail(const char* what, int line)
{
    std::fprintf(stderr, "fuzz_history:%d: %s\n", line, what);
    std::abort();
}

#define CHECK(condition) ((condition) ? (void)0 : fail(#condition, __LINE__))

int memory_file = -1;
std::string path;
// A day of the corpus's own: 2026-12-31.
constexpr std::int64_t today = 20818;

// What the reader must make of the file's lines: each line up to a line
// end is the header (the first only), a row, or left out, as is a line of
// a whole block or more; a last piece without its line end is torn.
struct line_counts {
    std::uint64_t lines = 0; // rows and lines left out
    bool torn = false;
};

// Either header, as the program or a spreadsheet writes it.
bool is_header_line(std::string_view line)
{
    if (line.starts_with("\xef\xbb\xbf"))
        line.remove_prefix(3);
    std::string bare;
    for (const char c : line)
        if (c != '"')
            bare += c;
    bare += "\r\n";
    return bare == history_header || bare == history_header_without_ids;
}

line_counts count_lines(std::string_view file)
{
    
    line_counts counts;
    bool first = true;
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        if (end == std::string_view::npos) {
            // A piece that fills a block is a long line, not a torn one.
            if (file.size() >= SUMDRILL_HISTORY_BLOCK)
                ++counts.lines;
            else
                counts.torn = true;
            break;
        }
        std::string_view line = file.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!(first && end < SUMDRILL_HISTORY_BLOCK && is_header_line(line)))
            ++counts.lines;
        first = false;
        file.remove_prefix(end + 1);
    }
    return counts;
}

void check_reader(std::string_view file)
{
    std::uint64_t rows = 0;
    const history_reading reading = read_history(
        path,
        [&rows](const history_test& test) {
            CHECK(!test.rows.empty());
            int score = 0;
            for (const history_row& row : test.rows) {
                ++rows;
                CHECK(row.question >= 1 && row.question <= 1000);
                CHECK(row.points >= 0 && row.points <= 10);
                CHECK(row.first >= -99 && row.first <= 99 && row.second >= -99 && row.second <= 99);
                CHECK(row.operation == '+' || row.operation == '-');
                CHECK(row.tenths >= 0);
                CHECK(row.finished == test.finished && row.number == test.number && row.test == test.id);
                score += row.points;
            }
            CHECK(score == test.score);
            CHECK(test.id.empty() || test.practice || (test.rows.size() == 10 && test.score <= 100));
            CHECK(test.when.local_day <= today);
        },
        today);
    CHECK(!reading.failed);
    const line_counts expected = count_lines(file);
    const std::uint64_t left_out = reading.broken_rows + reading.untimed_rows + reading.future_rows;
    CHECK(rows + left_out + reading.left_out == expected.lines);
    CHECK(reading.torn_tail == expected.torn);
}

void check_report()
{
    history_results results;
    CHECK(!gather_history(path, results, today).failed);
    std::uint64_t by_pupil = 0;
    for (const pupil_progress& pupil : results.pupils) {
        CHECK(pupil.tests != 0 && pupil.best_score >= pupil.latest_score && pupil.best_score >= pupil.first_score);
        by_pupil += pupil.tests;
    }
    const std::uint64_t by_week = std::accumulate(results.weeks.begin(), results.weeks.end(), std::uint64_t{0},
                                                  [](std::uint64_t sum, const week_tally& week) { return sum + week.tests; });
    CHECK(by_pupil == results.tests && by_week == results.tests);
    CHECK(results.most_missed.size() <= most_missed_count);
    for (const fact_tally& fact : results.most_missed)
        CHECK(fact.missed != 0 && fact.missed <= fact.asked);
    for (const language words : {language::english, language::chinese}) {
        std::string text;
        write_history_text(text, results, {&path, 1}, words, 80);
        std::string page;
        write_history_html(page, results, {&path, 1}, words);
        CHECK(page.find("<script") == std::string::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    memory_file = memfd_create("history.csv", MFD_CLOEXEC);
    CHECK(memory_file >= 0);
    path = "/proc/self/fd/" + std::to_string(memory_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t repeats = data[0] < 0xf0 ? 1 : 1 + (data[0] - 0xef) * 4;
    const std::string_view piece(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string file;
    for (std::size_t i = 0; i < repeats; ++i)
        file += piece;
    CHECK(ftruncate(memory_file, 0) == 0);
    CHECK(pwrite(memory_file, file.data(), file.size(), 0) == static_cast<ssize_t>(file.size()));
    check_reader(file);
    check_report();
    return 0;
}
