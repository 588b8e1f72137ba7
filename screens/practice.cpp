/*
 * Runs one practice for one pupil. practice() looks the pupil up, makes sure the history can be
 * written, and has practise() ask the chosen facts from a queue that misses go back into.
 * show_end() then counts the answers into the model in memory for the closing lines, and the same
 * questions are added to the history.
 */
#include "screens/practice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "quiz/question_result.h"
#include "screens/ask.h"
#include "screens/pupil_lookup.h"
#include "files/checked_open.h"
#include "files/csv_word.h"
#include "history/history_file.h"
#include "mastery/practice_choice.h"
#include "mastery/pupil_model.h"
#include "console/input.h"
#include "console/terminal.h"
#include "console/texts.h"
#include "console/visible.h"

namespace {

// A missed fact comes back after this many other questions, or as soon
// as the practice has no more, until it has been asked this often.
constexpr std::size_t questions_between = 2;
constexpr int asks_at_most = 3;

// Whether rows could be added to the history now. A history that is not
// there yet has no pupil to practise, so it is never made here.
bool history_writable(const std::string& path)
{
    // Opened without O_CREAT or O_TRUNC, so the test neither makes the file nor changes it.
    failure why;
    const int fd = open_checked_file(path, O_WRONLY | O_APPEND, &why);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // A missing file passes: in a class folder the pupil may be known from another computer's
    // history.
    if (errno == ENOENT)
        return true;
    std::fprintf(stderr, "sumdrill: %s: the history could not be written: %s\n", visible(path).c_str(),
                 why ? why.why().c_str() : std::strerror(errno));
    return false;
}

// A fact's index, as fact_at() takes it, and how often it has been missed so far.
struct waiting_fact {
    int fact;
    int asks;
};

std::vector<question_result> practise(const std::vector<int>& facts)
{
    std::deque<waiting_fact> waiting;
    std::ranges::transform(facts, std::back_inserter(waiting), [](int fact) { return waiting_fact{fact, 0}; });
    std::vector<question_result> asked;
    while (!waiting.empty()) {
        waiting_fact next = waiting.front();
        waiting.pop_front();
        const fact question = fact_at(next.fact);
        asked.push_back(ask_numbered_once(static_cast<int>(asked.size()) + 1, question.first, question.second,
                                          question.operation == '+' ? 0 : 1));
        // The count goes up only on a miss, and the third miss drops the fact. That bounds the
        // loop: ten facts give at most thirty questions.
        if (right_at_once(asked.back()) || ++next.asks == asks_at_most)
            continue;
        // With A missed and B, C, D waiting, the place is 2 and the queue becomes B, C, A, D. With
        // only B waiting A goes after it, and with none it is asked again at once.
        const std::size_t place = std::min(questions_between, waiting.size());
        waiting.insert(waiting.begin() + static_cast<std::ptrdiff_t>(place), next);
    }
    return asked;
}

// The two closing lines: this practice's questions, then the pupil's facts
// with its answers counted in.
void show_end(const std::vector<question_result>& asked, mastery_model& model, pupil_mastery& pupil)
{
    const auto right = std::ranges::count_if(asked, right_at_once);
    put_text(texts().practice_end + std::to_string(asked.size()) + texts().practice_end_questions
             + std::to_string(right) + texts().practice_end_right + '\n');
    const std::int64_t today = local_today();
    // Repeats count as answers of their own, in the order asked. The time goes in as tenths of a
    // second, rounded: 3.26 seconds become 33.
    for (const question_result& each : asked)
        model.add_answer(pupil, fact_index(each.first, each.operation, each.second),
                         {each.points, std::llround(each.seconds * 10), true}, today);
    const std::array<int, state_count> states = count_states(pupil);
    put_text(texts().practice_mastered + std::to_string(states[static_cast<int>(fact_state::mastered)])
             + texts().practice_fluent + std::to_string(states[static_cast<int>(fact_state::fluent)])
             + texts().practice_of + std::to_string(fact_count) + texts().practice_facts + '\n');
}

} // namespace

int practice(const std::string& history, int fluent_seconds, std::span<const std::string> folder,
             const std::string& folder_name)
{
    set_colour(test_colours);
    clear_screen();
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    looked_up found = folder.empty() ? look_up_pupil(history, fluent_seconds)
                                     : look_up_pupil(folder_name, fluent_seconds, folder);
    if (!found.model)
        return found.status;
    mastery_model& model = *found.model;
    // A model comes back only when the typed number was found in it, so there is a first pupil.
    pupil_mastery& pupil = model.pupils().front();
    // Tested before the first question, so that a pupil doesn't answer a whole practice that can't
    // be kept.
    if (!history_writable(history))
        return 1;
    show_words(pupil);

    const std::vector<question_result> asked = practise(choose_practice(pupil, local_today()));
    show_end(asked, model, pupil);

    const std::string first_word(unguarded(pupil.first_word));
    const std::string second_word(unguarded(pupil.second_word));
    const history_entry entry{pupil.number, first_word, second_word, true, asked};
    // Written before the key wait, so ending the program at the wait doesn't lose the questions.
    const bool kept = keep_in_history(history, entry);
    wait_for_key();
    return kept ? 0 : 1;
}
