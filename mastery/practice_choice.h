#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mastery/pupil_model.h"

// What a practice asks a pupil, from the model of their facts.

inline constexpr std::size_t practice_facts = 10;
inline constexpr std::size_t most_from_box_1 = 4;

// The facts, by fact_index, that a practice on local day `today` asks:
// the due facts, lowest box first and then the longest overdue, at most
// most_from_box_1 from box 1; then new facts as the question generator
// draws them (from the runtime's generator, seeded by the caller); then
// facts not yet due, the soonest first; then, if still short, the due
// facts of box 1 beyond the first few. In an order that keeps two facts
// of a kind apart where it can.
std::vector<int> choose_practice(const pupil_mastery& pupil, std::int64_t today, std::size_t count = practice_facts);
