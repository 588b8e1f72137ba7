#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mastery/pupil_model.h"
#include "reports/labels.h"

// What the report shows of the mastery model: each pupil's facts, kinds,
// speed and practice, the class's kinds, and each fact across the class.

// A kind needs help with at least this many answers, fewer than half of
// them right at once; a pupil is slow at twice the class's median.
inline constexpr std::uint64_t help_kind_answers = 5;
inline constexpr int help_slower = 2;
inline constexpr std::uint64_t missed_fact_answers = 3;
inline constexpr std::size_t missed_facts_shown = 10;

// A kind's figures for one pupil.
struct kind_figures {
    std::uint64_t answers = 0;
    std::uint64_t right_at_once = 0;
    double median_tenths = -1;
};

struct pupil_summary {
    std::int32_t number = 0;
    std::string first_word; // of the latest row
    std::string second_word;
    std::array<int, state_count> states{};
    std::array<kind_figures, kind_count> kinds{};
    double median_tenths = -1; // of every answer
    std::uint64_t practices = 0;
    std::uint64_t practice_questions = 0;
    // Tests' answers on the facts the pupil practised, before and after
    // their first practice of each.
    std::uint64_t before = 0;
    std::uint64_t right_before = 0;
    std::uint64_t after = 0;
    std::uint64_t right_after = 0;
};

struct fact_across {
    std::uint64_t answers = 0;
    std::uint32_t answered_by = 0; // pupils
    std::uint32_t mastered_by = 0;
};

struct class_mastery {
    std::vector<pupil_summary> pupils; // by number
    std::array<kind_tally, kind_count> kinds{};
    double median_tenths = -1;
    std::vector<fact_across> facts = std::vector<fact_across>(fact_count);
};

// Counts one answer of the class to a fact (by fact_index).
void count_answer(class_mastery& summary, int fact);

// Sums up the model's pupils into `summary`, whose answers are counted.
void summarise(mastery_model& model, class_mastery& summary);

// The two reasons from the model, in the teacher's language: a kind
// mostly missed, a pupil much slower than the class.
std::vector<std::string> mastery_reasons(const pupil_summary& pupil, const class_mastery& summary, language words);

// The facts answered at least missed_fact_answers times that the most
// pupils who answered them have not mastered, with their rank (ties share
// one): at most missed_facts_shown, and in `more` how many more tie with
// the last of them.
struct missed_fact {
    int fact;
    std::uint32_t not_mastered;
    std::size_t rank;
};
std::vector<missed_fact> most_missed_facts(const class_mastery& summary, std::size_t& more);

// Every answer of the class right at once.
bool nothing_missed(const class_mastery& summary);

// Cells: a share as "40%" (rounded half up), "-" of none; seconds from
// tenths as "2.5", "30.0+" at the counts' top, "-" of none.
std::string share_of(std::uint64_t part, std::uint64_t whole);
std::string seconds_of(double tenths);
std::string kind_name(fact_kind kind, language words);
