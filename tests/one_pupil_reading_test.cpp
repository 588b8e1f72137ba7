#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "history/history_reader.h"
#include "mastery/practice_choice.h"
#include "mastery/pupil_model.h"
#include "support/history_rows.h"
#include "support/scratch.h"

// A practice reads the history for its pupil alone, passing over the
// others' lines unread. What it makes of the pupil must be what a reading
// of every row makes of them, whatever the others' rows hold; what it
// notes is about the pupil's rows alone.

namespace {

constexpr int pupil = 4711;

// The rows with every field in quotes, as a spreadsheet saves them.
std::string quoted(const std::string& rows)
{
    const std::string saved = saved_by_a_spreadsheet(history_header + rows);
    return saved.substr(saved.find('\n') + 1);
}

// The rows but the one that starts with question `question`'s row.
std::string without_question(const std::string& rows, int question)
{
    std::size_t start = 0;
    for (int i = 1; i < question; ++i)
        start = rows.find('\n', start) + 1;
    return rows.substr(0, start) + rows.substr(rows.find('\n', start) + 1);
}

// The pupil's tests and practices on two days, among other pupils' whole
// and damaged tests and lines that are no row.
std::string mixed_history()
{
    std::string h = history_header;
    h += test_rows(day1, 4712, test_id(1), 100, 40);
    h += test_rows(day1, pupil, test_id(2), 60, 20);
    h += without_question(test_rows(day1, 4712, test_id(3), 80, 30), 4); // another's, a row missing
    h += test_rows(day1, 471, test_id(4), 30, 20);                       // a number that starts as the pupil's
    h += with_field(test_rows(day1, 47110, test_id(5), 20, 20), 13, "11");
    h += quoted(without_question(test_rows(day1, 4713, test_id(6), 50, 40), 5));
    h += "a line that is no row\r\n";
    h += history_row(day1, pupil, test_id(7), 1, 0, "practice", 20);
    h += history_row(day1, pupil, test_id(7), 2, 10, "practice", 20);
    h += test_rows(day1, 4712, test_id(8), 100, 40) + test_rows(day1, 4712, test_id(8), 100, 40); // doubled
    h += quoted(test_rows(day2, pupil, test_id(9), 90, 20));
    h += without_question(test_rows(day2, pupil, test_id(10), 70, 30), 10); // the pupil's, a row missing
    h += test_rows(day2, -4711, test_id(11), 10, 20);
    h += with_field(test_rows(day2, pupil, test_id(12), 40, 20), 1, "04711");
    return h + test_rows(day2, 4712, test_id(13), 0, 20);
}

void expect_same_facts(const pupil_mastery& every_row, const pupil_mastery& own_rows)
{
    ASSERT_EQ(every_row.facts.size(), own_rows.facts.size());
    for (std::size_t i = 0; i < every_row.facts.size(); ++i) {
        const fact_memory& a = every_row.facts[i];
        const fact_memory& b = own_rows.facts[i];
        EXPECT_TRUE(a.latest_day == b.latest_day && a.box == b.box && a.recent == b.recent
                    && a.tests_before_practice == b.tests_before_practice
                    && a.right_before_practice == b.right_before_practice)
            << "fact " << i;
    }
    for (std::size_t k = 0; k < every_row.kinds.size(); ++k) {
        EXPECT_EQ(every_row.kinds[k].answers, own_rows.kinds[k].answers) << "kind " << k;
        EXPECT_EQ(every_row.kinds[k].right_at_once, own_rows.kinds[k].right_at_once) << "kind " << k;
    }
    EXPECT_EQ(every_row.first_word, own_rows.first_word);
    EXPECT_EQ(every_row.practices, own_rows.practices);
    EXPECT_EQ(every_row.practice_questions, own_rows.practice_questions);
}

TEST(one_pupil_reading, chooses_the_practice_that_a_reading_of_every_row_chooses)
{
    const scratch_dir dir;
    const std::string path = (dir.path() / "history.csv").string();
    std::ofstream(path, std::ios::binary) << mixed_history();

    mastery_model every_row(3, pupil);
    const history_reading all = read_history(
        path, [&](const history_test& test) { every_row.add_test(test); }, local_today());
    mastery_model own_rows(3, pupil);
    const history_reading own = read_mastery(path, own_rows);

    ASSERT_NE(every_row.find(pupil), nullptr);
    ASSERT_NE(own_rows.find(pupil), nullptr);
    const pupil_mastery& a = *every_row.find(pupil);
    const pupil_mastery& b = *own_rows.find(pupil);
    expect_same_facts(a, b);
    // The pupil has facts of every state but mastered, so the choice is
    // the model's and not the new facts' draw alone.
    const std::array<int, state_count> states = count_states(b);
    EXPECT_GT(states[static_cast<int>(fact_state::learning)], 0);
    EXPECT_GT(states[static_cast<int>(fact_state::fluent)], 0);

    std::srand(7);
    const std::vector<int> chosen_from_every_row = choose_practice(a, local_today());
    std::srand(7);
    const std::vector<int> chosen_from_own_rows = choose_practice(b, local_today());
    EXPECT_EQ(chosen_from_own_rows.size(), practice_facts);
    EXPECT_EQ(chosen_from_every_row, chosen_from_own_rows);

    // Others' damaged tests and rows are theirs: only the pupil's, and the
    // line that names no pupil, are noted.
    EXPECT_EQ(all.broken_tests, 5u);
    EXPECT_EQ(all.left_out, 2u);
    EXPECT_EQ(own.broken_tests, 1u);
    EXPECT_EQ(own.broken_rows, 9u);
    EXPECT_EQ(own.left_out, 1u);
}

} // namespace
