#pragma once

#include <span>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "history/history_reader.h"
#include "mastery/fact_memory.h"
#include "mastery/facts.h"

// The model of every pupil of a history, fact by fact, built from its rows
// in time order: what is kept grows with the pupils and the facts, not
// with the rows.

// A question's seconds in tenths, counted by tenth up to 30 s and in one
// count beyond, for medians.
inline constexpr int timed_tenths = 300;
using seconds_counts = std::array<std::uint32_t, timed_tenths + 1>;

// The median of the counted times in tenths, the mean of the two middle
// ones for an even count; -1 when none was counted. A median at or beyond
// timed_tenths is timed_tenths.
double median_tenths(const seconds_counts& counts);
void add_counts(seconds_counts& into, const seconds_counts& from);

struct kind_tally {
    std::uint64_t answers = 0;
    std::uint64_t right_at_once = 0;
    seconds_counts times{};
};

struct pupil_mastery {
    std::int32_t number = 0;
    std::string first_word; // the latest row's, as written (csv_word.h)
    std::string second_word;
    std::vector<fact_memory> facts; // fact_count of them, by fact_index
    // kind_count of them, by fact_kind; kept apart, as the facts are, so
    // that the pupils' list stays small as it grows.
    std::vector<kind_tally> kinds = std::vector<kind_tally>(kind_count);
    std::uint64_t practices = 0;
    std::uint64_t practice_questions = 0;
    // Tests' answers on a fact the pupil had practised before.
    std::uint64_t tests_after_practice = 0;
    std::uint64_t right_after_practice = 0;
};

// One answer as the model takes it.
struct question_answer {
    int points = 0;
    std::int64_t tenths = 0;
    bool practice = false;
};

// How many of a pupil's facts are in each state.
std::array<int, state_count> count_states(const pupil_mastery& pupil);

class mastery_model {
public:
    // With `only`, the model keeps that pupil and no other.
    explicit mastery_model(int fluent_seconds, std::optional<std::int32_t> only = std::nullopt);

    // One more row, later than all before it.
    void add(const history_row& row);
    // One more whole test or practice, later than all before it: its rows
    // as add takes them, the pupil found once.
    void add_test(const history_test& test);

    // One more answer of a pupil already in the model, on local day `day`.
    void add_answer(pupil_mastery& pupil, int fact, const question_answer& answer, std::int64_t day);

    // The pupils, by number.
    std::vector<pupil_mastery>& pupils();
    pupil_mastery* find(std::int32_t number);
    // Takes in the pupils of `other`, none of whom this model has.
    void take_pupils(mastery_model&& other);
    int fluent_seconds() const { return fluent_seconds_; }
    std::optional<std::int32_t> only() const { return only_; }

private:
    pupil_mastery& pupil_of(std::int32_t number);

    int fluent_seconds_;
    std::optional<std::int32_t> only_;
    std::vector<pupil_mastery> pupils_;
    std::unordered_map<std::int32_t, std::size_t> places_;
    bool sorted_ = true;
    std::string finished_; // the latest row's time, and its local date
    std::int64_t day_ = 0;
};

// Builds the model of the history at `path`; the reading says whether it
// could be read.
history_reading read_mastery(const std::string& path, mastery_model& model);
// The same of a class folder's histories, read as one (history_folder.h).
history_reading read_mastery(std::span<const std::string> paths, mastery_model& model);

// The local date now, in local days.
std::int64_t local_today();
