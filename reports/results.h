#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "files/failure.h"

// A class's results, gathered from the record file in one pass: figures
// for the class and a row for each student number, so that what is kept
// grows with the students and not with the records.

inline constexpr int lowest_score = 0;
inline constexpr int highest_score = 100;

// A first word of a student number, and how many tests it has.
struct first_word {
    std::string word; // as stored
    std::uint64_t tests = 0;
    std::uint64_t first_at = 0; // its first record's place in the file
};

// One student number's records.
struct student_results {
    std::int32_t number = 0;
    std::string text1; // the latest record's words, as stored
    std::string text2;
    std::uint64_t tests = 0;
    std::int32_t best = 0;
    std::int32_t latest = 0;
    std::int64_t total = 0;      // of every score, for the mean
    std::uint64_t latest_at = 0; // the latest record's place in the file
    std::uint64_t first_at = 0;  // the first record's place in the file
    // Empty while every record has the same first word, text1; once
    // another came, every first word: the number was shared.
    std::vector<first_word> first_words;
};

// Rows that never move once made, so that lists may point at them: they
// are made in blocks, as a district's million would be copied over and
// over in a growing vector.
class kept_rows {
public:
    student_results& add()
    {
        if (used_ == block_rows) {
            blocks_.push_back(std::make_unique<student_results[]>(block_rows));
            used_ = 0;
        }
        return blocks_.back()[used_++];
    }

private:
    static constexpr std::size_t block_rows = 512;
    std::vector<std::unique_ptr<student_results[]>> blocks_;
    std::size_t used_ = block_rows; // of the last block
};

struct class_results {
    std::uint64_t tests = 0;
    // Tests by score, for the scores from lowest_score to highest_score;
    // scores outside them (a hand-made or damaged file) are only counted.
    std::array<std::uint64_t, highest_score - lowest_score + 1> by_score{};
    std::uint64_t outside = 0;
    // Records with a score outside those that hold the bytes 0D 0A: a
    // record of the old program's text stream, read without the import.
    std::uint64_t translated = 0;
    // A row for each student number, by number, kept where it was made.
    std::vector<student_results*> students;
    std::vector<kept_rows> kept;

    class_results() = default;
    class_results(class_results&&) = default;
    class_results& operator=(class_results&&) = default;
    // A copy's rows would be those of the original.
    class_results(const class_results&) = delete;
    class_results& operator=(const class_results&) = delete;
};

// Adds the results of a later file to `all`; the students of both are
// in the order of their numbers.
void add_results(class_results& all, const class_results& later);

// The figures of the scores from lowest_score to highest_score; none of
// them means anything when `count` is 0.
struct score_figures {
    std::uint64_t count = 0;
    int lowest = 0;
    int highest = 0;
    std::int64_t middles = 0; // the middle score twice, or the two middle scores, for the median
    std::int64_t total = 0;   // for the mean
};

score_figures figures_of(const class_results& results);

// How reading a record file went.
struct reading {
    failure failed;             // why the file could not be read, or nothing
    std::size_t short_tail = 0; // bytes of a piece shorter than a record at the end
    std::string file;           // the file read, for messages
};

// Reads the record file at `path` in chunks of whole records, several chunks at
// once, one a worker (0 to cores_for_work() - 1, files/side_by_side.h). Each chunk goes to `work`
// with the worker's number and the place of its first record in the file;
// then, one chunk at a time and in the file's order, to `in_order` (when
// given) with the same worker's number, so that a worker may hand on in
// order what it made of its chunk.
using chunk_work = std::function<void(std::size_t worker, std::span<const unsigned char> records, std::uint64_t first)>;
reading read_record_chunks(const std::string& path, const chunk_work& work,
                           const std::function<void(std::size_t worker)>& in_order);

// Gathers the results of every whole record of the record file at `path`.
reading read_class_results(const std::string& path, class_results& results);

// Ends an export or a report: tells the user on standard error, in one
// line, that the file could not be read, or that a piece at its end was
// left out, or that standard output could not be written (`written` false,
// or the last of it failing now). Returns the exit status: 1 when the file
// could not be read or the output written, 0 otherwise.
int finish_report(const reading& outcome, bool written = true);
