#include "screens/progress.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "screens/pupil_lookup.h"
#include "mastery/practice_choice.h"
#include "mastery/pupil_model.h"
#include "console/encoding.h"
#include "console/terminal.h"
#include "console/texts.h"
#include "console/words.h"

namespace {

constexpr std::size_t bar_cells = 20;
constexpr std::size_t facts_shown = 5;

// The block of a bar in the console's encoding, or '#' where it has none.
std::string bar_block()
{
    const std::string block = utf8_as(console_encoding(), "\u2588");
    return block == "?" ? "#" : block;
}

// The share `known` of `total` as a bar of bar_cells cells, at least one
// filled for any share above none; in the plain mode as words, "12 of 20".
std::string share_bar(int known, int total)
{
    if (plain_output())
        return std::to_string(known) + " of " + std::to_string(total);
    std::size_t filled = total == 0 ? 0 : static_cast<std::size_t>(known) * bar_cells / static_cast<std::size_t>(total);
    if (known > 0 && filled == 0)
        filled = 1;
    std::string bar;
    for (std::size_t cell = 0; cell < bar_cells; ++cell)
        bar += cell < filled ? bar_block() : "-";
    return bar;
}

// The kinds' names padded to the widest, which is five characters.
std::string kind_name(int kind)
{
    constexpr std::size_t widest = 10;
    std::string name = texts().kind_names[kind];
    const std::size_t width = display_width(word_as_utf8(name));
    return name + std::string(widest > width ? widest - width : 0, ' ');
}

void show_kinds(const pupil_mastery& pupil)
{
    std::array<std::array<int, state_count>, kind_count> counts{};
    for (int fact = 0; fact < fact_count; ++fact)
        ++counts[static_cast<int>(kind_of(fact_at(fact)))][static_cast<int>(state_of(pupil.facts[fact]))];
    for (int kind = 0; kind < kind_count; ++kind) {
        const auto& of = counts[kind];
        const int total = of[0] + of[1] + of[2] + of[3];
        const int mastered = of[static_cast<int>(fact_state::mastered)];
        const int fluent = of[static_cast<int>(fact_state::fluent)];
        put_text(kind_name(kind) + ' ' + share_bar(mastered + fluent, total) + ' ' + texts().progress_mastered
                 + std::to_string(mastered) + texts().progress_fluent + std::to_string(fluent)
                 + texts().progress_learning + std::to_string(of[static_cast<int>(fact_state::learning)])
                 + texts().progress_new + std::to_string(of[static_cast<int>(fact_state::new_fact)]) + '\n');
    }
}

} // namespace

int progress(const std::string& history, int fluent_seconds, std::span<const std::string> folder)
{
    set_colour(test_colours);
    clear_screen();
    // Seeded as the practice seeds, so that the facts shown are those a
    // practice begun in this second would ask.
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    looked_up found = look_up_pupil(history, fluent_seconds, folder);
    if (!found.model)
        return found.status;
    const pupil_mastery& pupil = found.model->pupils().front();
    show_words(pupil);
    show_kinds(pupil);

    const std::vector<int> next = choose_practice(pupil, local_today());
    std::string facts = texts().progress_next;
    for (std::size_t i = 0; i < next.size() && i < facts_shown; ++i)
        facts += (i == 0 ? "" : " ") + fact_text(fact_at(next[i]));
    put_text(facts + '\n');
    wait_for_key();
    return 0;
}
