#pragma once

#include <algorithm>

// The lowest total that passes: the rank word PASS, and the mark under
// which the reports show a pupil's latest score.
inline constexpr int pass_mark = 60;

// The rank words, best first, and the lowest total that earns each; the
// last one is every total below the others.
struct rank {
    int lowest_total;
    const char* word;
};

inline constexpr rank ranks[] = {
    {90, "SMART"},
    {80, "GOOD"},
    {70, "OK"},
    {pass_mark, "PASS"},
    {-2147483647 - 1, "TRY AGAIN"},
};

// The rank word that a total earns.
constexpr const char* rank_word(int total)
{
    return std::ranges::find_if(ranks, [total](const rank& r) { return total >= r.lowest_total; })->word;
}
