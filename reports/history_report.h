#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "history/history_reader.h"
#include "console/encoding.h"
#include "reports/labels.h"
#include "reports/mastery_summary.h"
#include "reports/roster.h"

// What the report shows of the history, gathered from it in one pass:
// what is kept grows with the pupils and the facts, not with the rows. A
// test's score is the sum of its rows' points; practice rows are left out.

inline constexpr int help_below_best = 20;
inline constexpr int help_after_days = 14;

struct pupil_progress {
    std::int32_t number = 0;
    std::string first_word; // the latest test's, as written
    std::string second_word;
    std::int64_t first_day = 0;  // local days (history_time.h)
    std::int64_t latest_day = 0;
    std::int64_t first_utc = 0;  // seconds
    std::int64_t latest_utc = 0;
    std::uint64_t tests = 0;
    int first_score = 0;
    int latest_score = 0;
    int best_score = 0;
};

struct fact_tally {
    int first = 0;
    char operation = '+';
    int second = 0;
    std::uint64_t asked = 0;
    std::uint64_t missed = 0; // not right at the first try
    std::int64_t tenths = 0;  // of every time asked
};

struct week_tally {
    std::int64_t monday = 0; // local days
    std::uint64_t tests = 0;
    std::int64_t total = 0;  // of the scores
};

struct history_results {
    std::uint64_t tests = 0;
    std::int64_t newest_day = 0; // the newest test's local day
    std::vector<pupil_progress> pupils; // by number
    std::vector<fact_tally> most_missed; // at most most_missed_count, most missed first
    std::vector<week_tally> weeks;       // oldest first
    class_mastery mastery;               // of tests and practices alike
};

inline constexpr std::size_t most_missed_count = 10;

// Of the tests dated by `today` (a local day); the mastery model of the
// tests and practices, each answer fluent within `fluent_seconds`.
history_reading gather_history(const std::string& path, history_results& results, std::int64_t today,
                               int fluent_seconds = default_fluent_seconds);
history_reading gather_histories(std::span<const std::string> paths, history_results& results, std::int64_t today,
                                 int fluent_seconds = default_fluent_seconds);

// The reasons a pupil needs help, in the teacher's language; empty when
// none.
std::vector<std::string> help_reasons(const pupil_progress& pupil, std::int64_t newest_day, language words);

// Those of a pupil of the model: their tests' reasons, then the model's.
std::vector<std::string> help_reasons(const pupil_summary& pupil, const history_results& results, language words);

// The cells both outputs show: the fact, 8+3; its share missed, 67%;
// its mean seconds; a week's mean score.
std::string fact_text(const fact_tally& fact);
std::string share_missed(const fact_tally& fact);
std::string mean_seconds(const fact_tally& fact);
std::string week_mean(const week_tally& week);

// The four sections, after today's, each with its heading: appended in
// UTF-8 to the text or to the page.
// The text's lines are at most `room` columns wide.
void write_history_text(std::string& utf8, const history_results& results, std::span<const std::string> paths,
                        language words, std::size_t room);
void write_history_html(std::string& page, const history_results& results, std::span<const std::string> paths,
                        language words);

// "History file: class.csv", or "History files: 4a.csv, 4b.csv", each name
// as `show` gives it.
std::string history_files_line(std::span<const std::string> paths, language words,
                               std::string (*show)(std::string_view stored));

// The history's part of a report: read before the report is written, so
// that a history that can't be read leaves its sections out.
class history_sections {
public:
    explicit history_sections(std::string path, int fluent_seconds = default_fluent_seconds)
        : path_(std::move(path)), fluent_seconds_(fluent_seconds)
    {
        if (!path_.empty()) {
            paths_ = {path_};
            names_ = {path_};
        }
    }
    // The histories of a class folder, read as one (history_folder.h),
    // under the folder's name `shown`.
    history_sections(std::vector<std::string> paths, std::string shown, int fluent_seconds = default_fluent_seconds)
        : path_(std::move(shown)), names_{path_}, paths_(std::move(paths)), folder_(true), fluent_seconds_(fluent_seconds)
    {
    }
    // Several histories, one for each record file, read as one under
    // their names.
    explicit history_sections(std::vector<std::string> paths, int fluent_seconds = default_fluent_seconds)
        : path_(paths.empty() ? std::string() : paths.back()), names_(paths), paths_(std::move(paths)), folder_(true),
          fluent_seconds_(fluent_seconds)
    {
    }

    // Reads the histories, when there are any, naming each pupil on the
    // class list as the list does.
    void gather(const roster* list = nullptr);
    void write_text(std::string& utf8, language words, std::size_t room) const;
    void write_html(std::string& page, language words) const;
    // The first and the last local day of its tests; nothing without any.
    std::optional<std::pair<std::int64_t, std::int64_t>> period() const;
    // Notes what was left out or could not be read on standard error;
    // returns 1 when the history could not be read, 0 otherwise.
    int finish() const;
    int fluent_seconds() const { return fluent_seconds_; }

private:
    std::string path_; // as shown in messages
    std::vector<std::string> names_; // as the sections' first line shows them
    std::vector<std::string> paths_;
    bool folder_ = false;
    int fluent_seconds_;
    history_reading reading_;
    history_results results_;
};
