// Runs each input that afl-fuzz kept (or any files and folders named on the
// command line) as the standard input of the real program, each in a new
// folder that starts from the same record file, and checks what the
// program must keep whatever is typed: it ends, by itself and with status
// 0, and the record file is a whole number of records, each with two
// proper words and a score that ten questions can give, and the records
// added are those of the tests whose totals the run showed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/dialogue_start.h"
#include "records/student.h"
#include "support/driver.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Every sum of ten of 10, 7, 5 and 0 points.
std::set<int> possible_totals()
{
    std::set<int> totals{0};
    for (int question = 0; question < 10; ++question) {
        std::set<int> next;
        for (int total : totals)
            for (int points : {10, 7, 5, 0})
                next.insert(total + points);
        totals = next;
    }
    return totals;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The totals that the run's tests showed, in order.
std::vector<int> shown_totals(const std::string& output)
{
    static const std::string heading = "总分：";
    std::vector<int> totals;
    for (std::size_t at = output.find(heading); at != std::string::npos; at = output.find(heading, at + 1)) {
        std::size_t end = output.find('\n', at);
        std::string digits = output.substr(at + heading.size(), end - at - heading.size());
        if (!digits.empty() && digits.size() <= 3 && digits.find_first_not_of("0123456789") == std::string::npos)
            totals.push_back(std::stoi(digits));
    }
    return totals;
}

// Whether `added` are the scores of the records of the tests that showed
// `totals`: all of them, or after a clearing the last of them; either way
// perhaps less the last test, which the end of the input may cut short
// before its record.
bool added_by_tests(const std::vector<int>& added, const std::vector<int>& totals, bool cleared)
{
    for (std::size_t cut : {0, 1}) {
        if (cut > totals.size())
            continue;
        std::size_t tests = totals.size() - cut;
        if (added.size() > tests || (!cleared && added.size() != tests))
            continue;
        if (std::equal(added.begin(), added.end(), totals.begin() + static_cast<long>(tests - added.size())))
            return true;
    }
    return false;
}

// Returns what is wrong with the record file, or nothing.
std::string judge_file(const std::string& file, const std::string& start, const std::vector<int>& totals,
                       std::size_t& records)
{
    static const std::set<int> possible = possible_totals();
    if (file.size() % record_size != 0)
        return "the record file is " + std::to_string(file.size()) + " bytes, not whole records";
    records = file.size() / record_size;
    for (std::size_t i = 0; i < records; ++i) {
        const char* record = file.data() + i * record_size;
        student decoded = decode_record(reinterpret_cast<const unsigned char*>(record));
        if (!std::memchr(record, '\0', sizeof decoded.text1)
            || !std::memchr(record + offsetof(student, text2), '\0', sizeof decoded.text2))
            return "record " + std::to_string(i) + " has a word without its zero byte";
        if (possible.count(decoded.score) == 0)
            return "record " + std::to_string(i) + " has the score " + std::to_string(decoded.score);
    }
    // The starting records stay unless the file was emptied.
    const bool cleared = file.compare(0, start.size(), start) != 0;
    std::vector<int> added;
    for (std::size_t i = cleared ? 0 : start.size() / record_size; i < records; ++i)
        added.push_back(decode_record(reinterpret_cast<const unsigned char*>(file.data() + i * record_size)).score);
    if (!added_by_tests(added, totals, cleared)) {
        std::string shown;
        for (int total : totals)
            shown += " " + std::to_string(total);
        std::string kept;
        for (int score : added)
            kept += " " + std::to_string(score);
        return "the tests showed the totals" + shown + ", but the records added have the scores" + kept;
    }
    return "";
}

void collect(const fs::path& path, std::vector<fs::path>& inputs)
{
    if (!fs::is_directory(path)) {
        inputs.push_back(path);
        return;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.' && name != "README.txt")
            inputs.push_back(entry.path());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The program runs in this locale (see support/driver.h), so that the
    // totals come under their UTF-8 heading.
    setenv("SUMDRILL_TEST_LOCALE", "C.UTF-8", 1);
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
        if (fs::exists(argv[i]))
            collect(argv[i], inputs);
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: replay_dialogue FILE-OR-FOLDER...\n");
        return 2;
    }

    const std::string start = starting_record_file();
    std::size_t failures = 0;
    std::size_t records = 0;
    for (const fs::path& input : inputs) {
        scratch_dir folder;
        folder.write("date.txt", start);
        transcript run = run_piped(folder.path(), read_file(input), 20s);
        std::string wrong;
        if (!run.exit.exited || run.exit.code != 0)
            wrong = "the program " + describe(run.exit) + "\n" + run.err;
        else if (!fs::is_regular_file(folder / "date.txt"))
            wrong = "the record file is gone";
        else {
            std::size_t count = 0;
            wrong = judge_file(folder.read("date.txt"), start, shown_totals(run.out), count);
            records += count;
        }
        if (!wrong.empty()) {
            ++failures;
            std::fprintf(stderr, "%s: %s\n", input.c_str(), wrong.c_str());
        }
    }
    std::printf("replayed %zu inputs: %zu failed; %zu records checked\n", inputs.size(), failures, records);
    return failures == 0 ? 0 : 1;
}
