#include "screens/practice.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "quiz/question.h"
#include "quiz/question_result.h"
#include "screens/ask.h"
#include "files/csv_word.h"
#include "history/history_file.h"
#include "history/history_folder.h"
#include "history/history_reader.h"
#include "console/input.h"
#include "console/terminal.h"
#include "console/texts.h"
#include "console/visible.h"

namespace {

constexpr std::size_t facts_at_most = 10;
constexpr int new_questions = 10;

struct fact {
    int first;
    char operation;
    int second;
};

// What the history says of one pupil: the facts last missed, most
// recently missed first, and the words of the pupil's latest row.
struct pupil_history {
    std::vector<fact> missed;
    std::string first_word;
    std::string second_word;
};

// Of the history at `path`, or with `folder`, of the histories of a class
// folder, read as one, `path` being the folder.
std::optional<pupil_history> read_pupil(const std::string& path, std::span<const std::string> folder, std::int32_t number)
{
    // Each fact's latest asking, by the time of its test, then its place
    // in the file, then its question; with whether it was missed then.
    using asked_at = std::tuple<std::int64_t, std::uint64_t, int>;
    std::map<std::tuple<int, char, int>, std::pair<asked_at, bool>> facts;
    pupil_history found;
    std::uint64_t tests = 0;
    asked_at words_at{};
    const auto each = [&](const history_test& test) {
        ++tests;
        if (test.number != number)
            return;
        for (const history_row& row : test.rows) {
            const asked_at at{test.when.utc_seconds, tests, row.question};
            auto [place, added] = facts.try_emplace({row.first, row.operation, row.second}, at, false);
            if (added || place->second.first < at)
                place->second = {at, row.points != points_after(0)};
        }
        const asked_at test_at{test.when.utc_seconds, tests, 0};
        if (test_at < words_at)
            return;
        words_at = test_at;
        found.first_word.assign(unguarded(test.first_word));
        found.second_word.assign(unguarded(test.second_word));
    };
    const history_reading reading = folder.empty() ? read_history(path, each, today_local_day())
                                                   : read_histories(folder, each, today_local_day());
    if (!reading.ok && !reading.missing) {
        std::fprintf(stderr, "sumdrill: %s: %s\n", visible(path).c_str(), reading.failure.c_str());
        return std::nullopt;
    }
    note_left_out(path, reading);

    std::vector<std::pair<asked_at, fact>> missed;
    for (const auto& [key, latest] : facts)
        if (latest.second)
            missed.push_back({latest.first, {std::get<0>(key), std::get<1>(key), std::get<2>(key)}});
    std::ranges::sort(missed, [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < missed.size() && i < facts_at_most; ++i)
        found.missed.push_back(missed[i].second);
    return found;
}

// The missed facts, and once more each one not right at once now.
std::vector<question_result> practise(const std::vector<fact>& facts)
{
    std::vector<question_result> asked;
    auto ask_fact = [&asked](const fact& each) {
        asked.push_back(ask_numbered(static_cast<int>(asked.size()) + 1, each.first, each.second,
                                     each.operation == '+' ? 0 : 1));
    };
    for (const fact& each : facts)
        ask_fact(each);
    const std::size_t first_round = asked.size();
    for (std::size_t i = 0; i < first_round; ++i)
        if (!right_at_once(asked[i]))
            ask_fact({asked[i].first, asked[i].operation, asked[i].second});
    return asked;
}

std::vector<question_result> new_round()
{
    put_line(texts().nothing_to_practise);
    std::vector<question_result> asked;
    for (int number = 1; number <= new_questions; ++number) {
        int first = 0;
        int second = 0;
        int operator_code = 0;
        sjs(first, second, operator_code);
        asked.push_back(ask_numbered(number, first, second, operator_code));
    }
    return asked;
}

} // namespace

int practice(const std::string& history, std::span<const std::string> folder, const std::string& folder_name)
{
    set_colour(test_colours);
    clear_screen();
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    put_line(texts().ask_student_number);
    const number_read typed = read_number_alone_or_leave();
    const std::optional<std::int32_t> number =
        typed.status == read_status::ok ? std::optional<std::int32_t>(typed.value) : std::nullopt;
    if (!number) {
        put_line(texts().student_not_found);
        wait_for_key();
        return 0;
    }
    const std::optional<pupil_history> pupil = folder.empty() ? read_pupil(history, {}, *number)
                                                              : read_pupil(folder_name, folder, *number);
    if (!pupil)
        return 1;

    const std::vector<question_result> asked = pupil->missed.empty() ? new_round() : practise(pupil->missed);
    const auto right = std::ranges::count_if(asked, right_at_once);
    put_text(texts().practice_end + std::to_string(asked.size()) + texts().practice_end_questions
             + std::to_string(right) + texts().practice_end_right + '\n');

    const history_entry entry{*number, pupil->first_word, pupil->second_word, true, asked};
    const bool kept = keep_in_history(history, entry);
    wait_for_key();
    return kept ? 0 : 1;
}
