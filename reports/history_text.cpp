/*
 * Writes the history's sections as plain text, appended to one string. write_history_text puts the
 * names of the histories first and, if there is any test, calls the section writers in the order
 * the reader sees them. Each builds its table as rows of strings with the head as the first row,
 * and put_table fits that to the width and appends it. Cells belong to a column by position alone,
 * so the head, the rows, the alignment string and the drop list of a table have to be changed
 * together.
 */
#include "reports/history_report.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_parts.h"
#include "history/history_time.h"
#include "console/words.h"
#include "reports/text_table.h"

namespace {

// A table of cells that fits `room`: two spaces before each column,
// aligned as `sides` has it, 'r' (right) or 'l' (left), 'w' a word that
// may be cut, 'b' lines that may go under their row; `drops` the order in
// which columns are left out when it can't fit, 0 for never.
void put_table(std::string& out, const std::vector<std::vector<std::string>>& rows, std::string_view sides,
               std::size_t room, std::initializer_list<int> drops = {})
{
    // One column for each letter of `sides`; 'w' and 'b' are aligned left. A drop list shorter
    // than `sides` counts as 0 for the rest, so a table given none keeps all its columns.
    std::vector<text_column> columns;
    for (std::size_t i = 0; i < sides.size(); ++i)
        columns.push_back({sides[i] == 'r' ? 'r' : 'l', sides[i] == 'w', i < drops.size() ? drops.begin()[i] : 0,
                           "  ", sides[i] == 'b'});
    for (const std::string& line : fit_table(rows, columns, room))
        out += line + '\n';
}

std::string change_of(int from, int to)
{
    // to_string brings its own minus sign, so just a rise needs one added: 60 to 75 is +15, 75 to
    // 60 is -15, and no change is 0.
    return (to > from ? "+" : "") + std::to_string(to - from);
}

// The words of a table's head, in the teacher's language.
std::vector<std::string> head_of(language words, std::initializer_list<label> names)
{
    std::vector<std::string> head;
    std::ranges::transform(names, std::back_inserter(head), [words](label name) { return text_of(name, words); });
    return head;
}

// "Progress:", on a line of its own after an empty one.
void put_heading(std::string& out, label which, language words)
{
    // The colon's text may end in a space meant for words that follow on the line; cutting at the
    // first space keeps it off the line's end. Without a space, find gives npos and the whole text
    // stays.
    const std::string colon = text_of(label::colon, words);
    out += "\n" + text_of(which, words) + colon.substr(0, colon.find(' ')) + "\n";
}

// At a narrow width the change, the first test's date, the second word
// and the tests are left out, in that order.
void write_progress(std::string& out, const history_results& results, language words, std::size_t room)
{
    std::vector<std::vector<std::string>> rows = {
        head_of(words, {label::number, label::tests_column, label::first_score, label::latest_score, label::change,
                        label::first_day, label::latest_day, label::first_word, label::second_word})};
    std::ranges::transform(results.pupils, std::back_inserter(rows), [](const pupil_progress& pupil) {
        return std::vector<std::string>{std::to_string(pupil.number), std::to_string(pupil.tests),
                                        std::to_string(pupil.first_score), std::to_string(pupil.latest_score),
                                        change_of(pupil.first_score, pupil.latest_score), date_of(pupil.first_day),
                                        date_of(pupil.latest_day), text_word(pupil.first_word),
                                        text_word(pupil.second_word)};
    });
    put_heading(out, label::progress, words);
    // The number, both scores, the latest day and the first word have 0 and stay at any width.
    put_table(out, rows, "rrrrrllww", room, {0, 4, 0, 0, 1, 2, 0, 0, 3});
}

// A kind's cell: its share right at once and its median seconds.
std::string kind_cell(const kind_figures& kind)
{
    // A kind the pupil has not answered shows a dash, as it has neither a share nor a median.
    return kind.answers == 0 ? "-" : share_of(kind.right_at_once, kind.answers) + " " + seconds_of(kind.median_tenths);
}

void write_mastery(std::string& out, const history_results& results, language words, std::size_t room)
{
    std::vector<std::vector<std::string>> rows = {head_of(
        words, {label::number, label::first_word, label::mastered, label::fluent, label::learning, label::short_addition,
                label::short_carrying, label::short_subtraction, label::short_borrowing})};
    for (const pupil_summary& pupil : results.mastery.pupils) {
        rows.push_back({std::to_string(pupil.number), text_word(pupil.first_word),
                        std::to_string(pupil.states[static_cast<int>(fact_state::mastered)]),
                        std::to_string(pupil.states[static_cast<int>(fact_state::fluent)]),
                        std::to_string(pupil.states[static_cast<int>(fact_state::learning)])});
        // The kinds are added in the order they are stored, so that order and their count must
        // match the last four labels of the head.
        for (const kind_figures& kind : pupil.kinds)
            rows.back().push_back(kind_cell(kind));
    }
    put_heading(out, label::mastery, words);
    for (const std::string& line : wrapped(text_of(label::kind_cells, words), room))
        out += line + "\n";
    // At a narrow width the first word goes first, then the kinds from the
    // last.
    put_table(out, rows, "rwrrrrrrr", room, {0, 1, 0, 0, 0, 5, 4, 3, 2});
}

void write_most_missed(std::string& out, const history_results& results, language words, std::size_t room)
{
    put_heading(out, label::most_missed, words);
    out += text_of(label::missed_kinds, words) + "\n";
    std::vector<std::vector<std::string>> kinds = {
        head_of(words, {label::kind, label::answers, label::right_at_once, label::median_seconds})};
    // Each kind gets a row, whether or not it was answered, so this table has the same rows for
    // any history.
    for (int kind = 0; kind < kind_count; ++kind) {
        const kind_tally& tally = results.mastery.kinds[kind];
        kinds.push_back({kind_name(static_cast<fact_kind>(kind), words), std::to_string(tally.answers),
                         share_of(tally.right_at_once, tally.answers), seconds_of(median_tenths(tally.times))});
    }
    put_table(out, kinds, "wrrr", room);
    for (const std::string& line : wrapped(text_of(label::missed_facts, words), room))
        out += line + "\n";
    // Set by most_missed_facts to the number of facts left off the list, for the line under the
    // table.
    std::size_t more = 0;
    // These facts come from the mastery model and so rest on practices too, unlike
    // results.most_missed, which is gathered from tests alone.
    const std::vector<missed_fact> facts = most_missed_facts(results.mastery, more);
    if (facts.empty()) {
        // An empty list can mean that nothing was missed or that no missed fact qualifies;
        // nothing_missed tells which to say. The table of kinds above stands in both cases.
        out += "  " + text_of(nothing_missed(results.mastery) ? label::none_missed : label::no_missed_facts, words) + "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows = {
        head_of(words, {label::place, label::fact, label::not_mastered_by, label::answers})};
    std::ranges::transform(facts, std::back_inserter(rows), [&](const missed_fact& each) {
        // The place is the fact's own rank, not the row's number, so ties are settled where the
        // list is made.
        return std::vector<std::string>{std::to_string(each.rank), fact_text(fact_at(each.fact)),
                                        std::to_string(each.not_mastered),
                                        std::to_string(results.mastery.facts[static_cast<std::size_t>(each.fact)].answers)};
    });
    put_table(out, rows, "rlrr", room);
    if (more > 0)
        out += "  " + text_of(label::more_tied, words, {std::to_string(more)}) + "\n";
}

void write_practice(std::string& out, const history_results& results, language words, std::size_t room)
{
    put_heading(out, label::practice, words);
    std::vector<std::vector<std::string>> rows = {head_of(
        words, {label::number, label::first_word, label::practices, label::questions, label::before_practice,
                label::after_practice})};
    // Pupils without a practice are passed over here, so the table may end up with its head alone.
    for (const pupil_summary& pupil : results.mastery.pupils)
        if (pupil.practices > 0)
            rows.push_back({std::to_string(pupil.number), text_word(pupil.first_word), std::to_string(pupil.practices),
                            std::to_string(pupil.practice_questions),
                            share_of(pupil.right_before, pupil.before) + " / " + std::to_string(pupil.before),
                            share_of(pupil.right_after, pupil.after) + " / " + std::to_string(pupil.after)});
    // One row is the head by itself. The heading is already written, so the section still appears,
    // with a line saying there was no practice.
    if (rows.size() == 1) {
        out += "  " + text_of(label::no_practice, words) + "\n";
        return;
    }
    for (const std::string& line : wrapped(text_of(label::practice_cells, words), room))
        out += line + "\n";
    put_table(out, rows, "rwrrrr", room, {0, 1, 0, 0, 0, 0});
}

// Each reason on a line of its own, in a column of their own: those of
// the tests, then those of the model.
void write_needs_help(std::string& out, const history_results& results, language words, std::size_t room)
{
    put_heading(out, label::needs_help, words);
    std::vector<std::vector<std::string>> rows = {
        head_of(words, {label::number, label::first_word, label::second_word, label::reason})};
    // Goes through the pupils of the model rather than those of the tests, so a pupil who has just
    // practised can be listed too.
    for (const pupil_summary& pupil : results.mastery.pupils) {
        const std::vector<std::string> reasons = help_reasons(pupil, results, words);
        if (reasons.empty())
            continue;
        // All reasons share one cell, with line breaks between them and none at the end; the
        // column's 'b' lets the table put them under one another.
        std::string lines;
        for (const std::string& reason : reasons)
            lines += (lines.empty() ? "" : "\n") + reason;
        rows.push_back({std::to_string(pupil.number), text_word(pupil.first_word), text_word(pupil.second_word), lines});
    }
    if (rows.size() == 1) {
        out += "  " + text_of(label::none, words) + "\n";
        return;
    }
    // The second word is the one column that may go; the reasons are what the section is for.
    put_table(out, rows, "rwwb", room, {0, 0, 1, 0});
}

void write_by_week(std::string& out, const history_results& results, language words, std::size_t room)
{
    std::vector<std::vector<std::string>> rows = {
        head_of(words, {label::week, label::tests_column, label::mean_score_column})};
    // results.weeks has just the weeks with a test, so a week without one leaves no empty row and
    // the weeks shown may not follow on each other.
    std::ranges::transform(results.weeks, std::back_inserter(rows), [](const week_tally& week) {
        return std::vector<std::string>{iso_week_of(week.monday), std::to_string(week.tests), week_mean(week)};
    });
    put_heading(out, label::by_week, words);
    put_table(out, rows, "lrr", room);
}

} // namespace

void write_history_text(std::string& utf8, const history_results& results, std::span<const std::string> paths,
                        language words, std::size_t room)
{
    utf8 += "\n";
    // Wrapped, as the names of several histories can run past the width. text_word is handed on as
    // the function that makes each name fit to show.
    for (const std::string& line : wrapped(history_files_line(paths, words, text_word), room))
        utf8 += line + "\n";
    // tests leaves practices out, so a history of practices alone ends here as well, without the
    // mastery and practice sections.
    if (results.tests == 0) {
        utf8 += text_of(label::no_history_tests, words) + "\n";
        return;
    }
    write_progress(utf8, results, words, room);
    write_mastery(utf8, results, words, room);
    write_most_missed(utf8, results, words, room);
    write_needs_help(utf8, results, words, room);
    write_practice(utf8, results, words, room);
    write_by_week(utf8, results, words, room);
}
