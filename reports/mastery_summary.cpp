/*
 * Boils a class's answers down to the figures and reasons that a report prints. count_answer
 * counts the answers to each fact, while summarise draws the rest from the pupils of the model;
 * both fill the same class_mastery, and most_missed_facts needs both to have run. The functions at
 * the end turn numbers into the text of cells.
 */
#include "reports/mastery_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/csv_word.h"

// `fact` is used as an index unchecked, so it must lie from 0 to fact_count - 1.
void count_answer(class_mastery& summary, int fact)
{
    ++summary.facts[static_cast<std::size_t>(fact)].answers;
}

namespace {

pupil_summary summary_of(const pupil_mastery& pupil)
{
    pupil_summary out;
    out.number = pupil.number;
    out.first_word = unguarded(pupil.first_word);
    out.second_word = unguarded(pupil.second_word);
    out.states = count_states(pupil);
    // Pools the times of the kinds, so that the pupil's median is over the answers themselves; it
    // can't be worked out from the kinds' medians.
    seconds_counts all{};
    for (int kind = 0; kind < kind_count; ++kind) {
        const kind_tally& tally = pupil.kinds[kind];
        out.kinds[kind] = {tally.answers, tally.right_at_once, median_tenths(tally.times)};
        add_counts(all, tally.times);
    }
    out.median_tenths = median_tenths(all);
    out.practices = pupil.practices;
    out.practice_questions = pupil.practice_questions;
    for (const fact_memory& memory : pupil.facts)
        if (practised(memory)) {
            out.before += memory.tests_before_practice;
            out.right_before += memory.right_before_practice;
        }
    out.after = pupil.tests_after_practice;
    out.right_after = pupil.right_after_practice;
    return out;
}

} // namespace

// Adds to what `summary` holds, so it is for one call on each summary: a second would list the
// pupils twice and double the counts.
void summarise(mastery_model& model, class_mastery& summary)
{
    seconds_counts all{};
    for (const pupil_mastery& pupil : model.pupils()) {
        summary.pupils.push_back(summary_of(pupil));
        for (int kind = 0; kind < kind_count; ++kind) {
            kind_tally& into = summary.kinds[kind];
            into.answers += pupil.kinds[kind].answers;
            into.right_at_once += pupil.kinds[kind].right_at_once;
            add_counts(into.times, pupil.kinds[kind].times);
            add_counts(all, pupil.kinds[kind].times);
        }
        for (int fact = 0; fact < fact_count; ++fact) {
            const fact_memory& memory = pupil.facts[static_cast<std::size_t>(fact)];
            // Box 0 leaves the pupil out of both counts. That keeps mastered_by from exceeding
            // answered_by, which most_missed_facts relies on when it subtracts them unsigned.
            if (memory.box == 0)
                continue;
            fact_across& across = summary.facts[static_cast<std::size_t>(fact)];
            ++across.answered_by;
            across.mastered_by += state_of(memory) == fact_state::mastered ? 1 : 0;
        }
    }
    summary.median_tenths = median_tenths(all);
}

std::vector<std::string> mastery_reasons(const pupil_summary& pupil, const class_mastery& summary, language words)
{
    std::vector<std::string> reasons;
    for (int kind = 0; kind < kind_count; ++kind) {
        const kind_figures& tally = pupil.kinds[kind];
        // Doubling keeps the half exact: 2 right of 5 gives 4 < 5 and a reason, 3 of 6 gives 6 < 6
        // and none.
        if (tally.answers >= help_kind_answers && tally.right_at_once * 2 < tally.answers)
            reasons.push_back(text_of(label::reason_kind, words,
                                      {kind_name(static_cast<fact_kind>(kind), words), std::to_string(tally.right_at_once),
                                       std::to_string(tally.answers)}));
    }
    // Medians start at -1; without the checks above 0, two of those would pass, as -1 >= -2.
    if (pupil.median_tenths > 0 && summary.median_tenths > 0 && pupil.median_tenths >= help_slower * summary.median_tenths)
        reasons.push_back(text_of(label::reason_slow, words,
                                  {seconds_of(pupil.median_tenths), seconds_of(summary.median_tenths)}));
    return reasons;
}

std::vector<missed_fact> most_missed_facts(const class_mastery& summary, std::size_t& more)
{
    std::vector<missed_fact> all;
    for (int fact = 0; fact < fact_count; ++fact) {
        const fact_across& across = summary.facts[static_cast<std::size_t>(fact)];
        if (across.answers >= missed_fact_answers && across.answered_by > across.mastered_by)
            all.push_back({fact, across.answered_by - across.mastered_by, 0});
    }
    // Stable, so facts with equal counts stay in the order of their index.
    std::ranges::stable_sort(all, [](const missed_fact& a, const missed_fact& b) { return a.not_mastered > b.not_mastered; });
    // Counts of 9, 7, 7 and 4 get the ranks 1, 2, 2 and 4.
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i].rank = i > 0 && all[i].not_mastered == all[i - 1].not_mastered ? all[i - 1].rank : i + 1;
    more = 0;
    // Has to run before the resize cuts the ties away. The last shown fact is read only after i <
    // all.size() has proved that it exists.
    for (std::size_t i = missed_facts_shown; i < all.size() && all[i].not_mastered == all[missed_facts_shown - 1].not_mastered; ++i)
        ++more;
    all.resize(std::min(all.size(), missed_facts_shown));
    return all;
}

bool nothing_missed(const class_mastery& summary)
{
    // Also true when nothing was answered, as 0 equals 0.
    return std::ranges::all_of(summary.kinds, [](const kind_tally& kind) { return kind.right_at_once == kind.answers; });
}

std::string share_of(std::uint64_t part, std::uint64_t whole)
{
    if (whole == 0)
        return "-";
    // Rounds in whole numbers: 1 of 8 is (200 + 8) / 16 = 13, for 12.5%.
    return std::to_string((part * 200 + whole) / (whole * 2)) + "%";
}

std::string seconds_of(double tenths)
{
    if (tenths < 0)
        return "-";
    char text[32];
    // Tenths, or a half of one from a mean of two: rounded half up.
    std::snprintf(text, sizeof text, "%.1f", std::floor(tenths + 0.5) / 10);
    return std::string(text) + (tenths >= timed_tenths ? "+" : "");
}

std::string kind_name(fact_kind kind, language words)
{
    // The kind's value is the index, so the names must stand in the order of fact_kind.
    constexpr label names[kind_count] = {label::kind_addition, label::kind_carrying, label::kind_subtraction,
                                         label::kind_borrowing};
    return text_of(names[static_cast<int>(kind)], words);
}
