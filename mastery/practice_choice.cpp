/*
 * Chooses the facts of a practice in stages, each filling only the places that the ones before
 * left open. Answered facts are split into due and later and sorted; unanswered ones are drawn
 * from the question generator. The chosen facts are reordered at the end by kind, so their rank
 * decides whether a fact is asked and only partly when.
 */
#include "mastery/practice_choice.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "quiz/question.h"

namespace {

// The generator may seldom come upon the last new facts of a pupil who
// has answered nearly all; it is given this many draws a fact wanted.
constexpr int draws_a_fact = 200;

struct ranked {
    std::uint8_t box;
    std::int64_t due;
    int fact;
};

bool chosen_already(const std::vector<int>& chosen, int fact)
{
    return std::ranges::find(chosen, fact) != chosen.end();
}

void add_new_facts(const pupil_mastery& pupil, std::vector<int>& chosen, std::size_t count)
{
    // The bound on draws ends the loop when too few new facts are left: for a count of 10 it gives
    // up after 2000 draws, and the later stages fill the rest.
    for (int draws = 0; chosen.size() < count && draws < draws_a_fact * static_cast<int>(count); ++draws) {
        int first = 0;
        int second = 0;
        int operator_code = 0;
        sjs(first, second, operator_code);
        const int fact = fact_index(first, operator_code == 0 ? '+' : '-', second);
        // The order of the tests matters: a question without an index gives -1, which must not
        // reach the array. Box 0 means never answered.
        if (fact >= 0 && pupil.facts[static_cast<std::size_t>(fact)].box == 0 && !chosen_already(chosen, fact))
            chosen.push_back(fact);
    }
}

// Each next fact is the first left whose kind differs from the one before.
std::vector<int> mixed_kinds(const std::vector<int>& chosen)
{
    std::vector<int> left = chosen;
    std::vector<int> mixed;
    while (!left.empty()) {
        auto next = left.begin();
        if (!mixed.empty()) {
            const fact_kind before = kind_of(fact_at(mixed.back()));
            // Of kinds A, A, B this makes A, B, A. Once the facts left are all of the kind before,
            // they follow in their own order.
            next = std::ranges::find_if(left, [before](int fact) { return kind_of(fact_at(fact)) != before; });
            if (next == left.end())
                next = left.begin();
        }
        mixed.push_back(*next);
        left.erase(next);
    }
    return mixed;
}

} // namespace

std::vector<int> choose_practice(const pupil_mastery& pupil, std::int64_t today, std::size_t count)
{
    std::vector<ranked> due;
    std::vector<ranked> later;
    for (int fact = 0; fact < fact_count; ++fact) {
        const fact_memory& memory = pupil.facts[static_cast<std::size_t>(fact)];
        if (memory.box == 0)
            continue;
        (is_due(memory, today) ? due : later).push_back({memory.box, due_day(memory), fact});
    }
    // The fact's index breaks ties, so equal boxes and days give the same order each time.
    const auto by_box_then_due = [](const ranked& a, const ranked& b) {
        return std::tie(a.box, a.due, a.fact) < std::tie(b.box, b.due, b.fact);
    };
    std::ranges::sort(due, by_box_then_due);
    std::ranges::sort(later, {}, [](const ranked& each) { return std::pair(each.due, each.fact); });

    std::vector<int> chosen;
    std::vector<int> held_back; // due in box 1, past the few a practice takes
    std::size_t from_box_1 = 0;
    for (const ranked& each : due) {
        if (chosen.size() == count)
            break;
        // Counts box 1 only, as the increment is not reached for other boxes. With six due in box
        // 1 and three above it, four and three are chosen and two held back.
        if (each.box == 1 && from_box_1++ >= most_from_box_1)
            held_back.push_back(each.fact);
        else
            chosen.push_back(each.fact);
    }
    // New facts come before those held back, so that a pupil with many missed facts still meets
    // others.
    add_new_facts(pupil, chosen, count);
    for (std::size_t i = 0; i < later.size() && chosen.size() < count; ++i)
        chosen.push_back(later[i].fact);
    for (std::size_t i = 0; i < held_back.size() && chosen.size() < count; ++i)
        chosen.push_back(held_back[i]);
    return mixed_kinds(chosen);
}
