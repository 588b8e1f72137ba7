/*
 * Builds one pupil's HTML page from a single pass over the history. That pass feeds the mastery
 * model, gathers the pupil's test scores and counts the answer times of the class. The model is
 * then summarised, and the write_ functions append their sections to one string in page order.
 * Nothing goes to standard output until the page is complete, so an error leaves no half page
 * behind.
 */
#include "reports/student_page.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "files/csv_word.h"
#include "history/history_reader.h"
#include "history/history_time.h"
#include "mastery/pupil_model.h"
#include "reports/fact_map.h"
#include "reports/mastery_summary.h"
#include "reports/report_parts.h"
#include "console/visible.h"

namespace {

struct scored_test {
    std::int64_t local_day;
    int score;
};

// What one pass over the history yields besides the model: `tests` holds the one pupil's scores,
// while class_times counts answers from whoever is in the file.
struct pupil_reading {
    history_reading reading;
    std::vector<scored_test> tests; // in the file's order
    seconds_counts class_times{};
};

// The model is filled as a side effect, so it can be asked about the pupil only after this
// returns.
pupil_reading read_pupil(const std::string& history, mastery_model& model, std::int32_t number)
{
    pupil_reading out;
    out.reading = read_history(
        history,
        [&](const history_test& test) {
            // class_times has a slot for each tenth of a second. A negative time counts in slot 0
            // and one over the limit in slot timed_tenths, so slow answers still weigh on the
            // median.
            for (const history_row& row : test.rows)
                ++out.class_times[static_cast<std::size_t>(std::clamp<std::int64_t>(row.tenths, 0, timed_tenths))];
            model.add_test(test);
            // Practices go to the model and into the class's times, but they make no point on the
            // score chart.
            if (test.number == number && !test.practice)
                out.tests.push_back({test.when.local_day, test.score});
        },
        today_local_day());
    return out;
}

// Escapes the text itself, so callers hand over plain text; text escaped beforehand would show its
// entities. `figures` picks the class used for number columns.
std::string cell(const std::string& text, bool figures = false)
{
    return (figures ? "<td class=\"n\">" : "<td>") + escaped(text) + "</td>";
}

// The scores, one point a test in their order, 0 at the bottom and 100 at
// the top, each with its date as its <title>.
void write_scores(std::string& page, const std::vector<scored_test>& tests, language words)
{
    page += "<h2>" + escaped(text_of(label::scores_over_time, words)) + "</h2>\n";
    // Returning here also keeps x_of from a count of 0, where size() - 1 would wrap round.
    if (tests.empty()) {
        page += "<p>" + escaped(text_of(label::no_history_tests, words)) + "</p>\n";
        return;
    }
    constexpr int width = 640;
    constexpr int left = 40;
    constexpr int right = 620;
    constexpr int top = 20;
    constexpr int bottom = 220;
    auto x_of = [&](std::size_t i) {
        // A single test stands in the middle, at 330, as the spread would divide by zero. Three
        // tests stand at 40, 330 and 620.
        return tests.size() == 1 ? (left + right) / 2 : left + static_cast<int>(i * (right - left) / (tests.size() - 1));
    };
    // SVG's y grows downwards, so the score is taken off the bottom: 0 is at 220, 50 at 120 and
    // 100 at 20. The clamp keeps a score outside that range on the chart.
    auto y_of = [](int score) { return bottom - std::clamp(score, 0, 100) * (bottom - top) / 100; };
    page += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(width)
            + " 240\" role=\"img\" aria-label=\"" + escaped(text_of(label::scores_over_time, words)) + "\">\n";
    // The labels end 6 units left of the plot, and their baseline is 4 lower than the score's
    // height so that the figures stand about level with it.
    for (int score : {0, 50, 100})
        page += "<text x=\"" + std::to_string(left - 6) + "\" y=\"" + std::to_string(y_of(score) + 4)
                + "\" text-anchor=\"end\">" + std::to_string(score) + "</text>\n";
    std::string points;
    for (std::size_t i = 0; i < tests.size(); ++i)
        points += (i == 0 ? "" : " ") + std::to_string(x_of(i)) + "," + std::to_string(y_of(tests[i].score));
    page += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"#2f6fb0\" stroke-width=\"2\"/>\n";
    // Drawn after the line, as SVG paints later shapes on top, so the points stay uncovered and
    // their titles can be reached.
    for (std::size_t i = 0; i < tests.size(); ++i)
        page += "<circle class=\"bar\" cx=\"" + std::to_string(x_of(i)) + "\" cy=\"" + std::to_string(y_of(tests[i].score))
                + "\" r=\"3\"><title>" + date_of(tests[i].local_day) + ": " + std::to_string(tests[i].score)
                + "</title></circle>\n";
    page += "</svg>\n";
}

void write_kinds(std::string& page, const pupil_summary& pupil, language words)
{
    page += "<h2>" + escaped(text_of(label::mastery, words)) + "</h2>\n<p>";
    // states is indexed from new (0) through learning and fluent to mastered (3), and is printed
    // from the top down.
    page += escaped(text_of(label::mastered, words)) + " " + std::to_string(pupil.states[3]) + ", "
            + escaped(text_of(label::fluent, words)) + " " + std::to_string(pupil.states[2]) + ", "
            + escaped(text_of(label::learning, words)) + " " + std::to_string(pupil.states[1]) + ", "
            + escaped(text_of(label::new_fact, words)) + " " + std::to_string(pupil.states[0]) + "</p>\n";
    page += "<table class=\"students\">\n<thead><tr><th>" + escaped(text_of(label::kind, words)) + "</th><th class=\"n\">"
            + escaped(text_of(label::answers, words)) + "</th><th class=\"n\">" + escaped(text_of(label::right_at_once, words))
            + "</th><th class=\"n\">" + escaped(text_of(label::median_seconds, words)) + "</th></tr></thead>\n<tbody>\n";
    // The loop index serves both as the place in pupil.kinds and as the fact_kind value, so the
    // two must keep the same order.
    for (int kind = 0; kind < kind_count; ++kind) {
        const kind_figures& tally = pupil.kinds[kind];
        page += "<tr>" + cell(kind_name(static_cast<fact_kind>(kind), words)) + cell(std::to_string(tally.answers), true)
                + cell(share_of(tally.right_at_once, tally.answers), true)
                + cell(seconds_of(tally.median_tenths), true) + "</tr>\n";
    }
    page += "</tbody>\n</table>\n";
}

void write_speed_and_practice(std::string& page, const pupil_summary& pupil, const seconds_counts& class_times,
                              language words)
{
    page += "<h2>" + escaped(text_of(label::speed, words)) + "</h2>\n<p>"
            + escaped(text_of(label::speed_line, words,
                              {seconds_of(pupil.median_tenths), seconds_of(median_tenths(class_times))}))
            + "</p>\n<h2>" + escaped(text_of(label::practice, words)) + "</h2>\n";
    // Without a practice there is nothing to compare, so a sentence takes the table's place.
    if (pupil.practices == 0) {
        page += "<p>" + escaped(text_of(label::no_practice, words)) + "</p>\n";
        return;
    }
    page += "<p>" + escaped(text_of(label::practice_cells, words)) + "</p>\n<table class=\"students\">\n<thead><tr>";
    for (label name : {label::practices, label::questions, label::before_practice, label::after_practice})
        page += "<th class=\"n\">" + escaped(text_of(name, words)) + "</th>";
    page += "</tr></thead>\n<tbody>\n<tr>" + cell(std::to_string(pupil.practices), true)
            + cell(std::to_string(pupil.practice_questions), true)
            + cell(share_of(pupil.right_before, pupil.before) + " / " + std::to_string(pupil.before), true)
            + cell(share_of(pupil.right_after, pupil.after) + " / " + std::to_string(pupil.after), true)
            + "</tr>\n</tbody>\n</table>\n";
}

} // namespace

int print_student_page(const std::string& history, std::int32_t number, int fluent_seconds)
{
    const language words = language_of_messages();
    mastery_model model(fluent_seconds, number);
    const pupil_reading read = read_pupil(history, model, number);
    // Checked before the model is used, since a failed reading may have filled it only in part.
    if (read.reading.failed) {
        std::fprintf(stderr, "sumdrill: %s: %s\n", visible(history).c_str(), read.reading.failed.why().c_str());
        return 1;
    }
    note_left_out(history, read.reading);
    // Asked before the summary is made: front() below needs at least one pupil, and a number with
    // no rows must end in an error, not an empty page.
    const pupil_mastery* pupil = model.find(number);
    if (pupil == nullptr) {
        std::fprintf(stderr, "sumdrill: %s: no row of student number %d\n", visible(history).c_str(), number);
        return 1;
    }
    class_mastery summary;
    summarise(model, summary);
    // The model was made with this number, and the first summary is taken to be that pupil's. The
    // reference lasts as long as `summary`.
    const pupil_summary& summed = summary.pupils.front();

    const std::string title = text_of(label::student_page, words, {std::to_string(number)});
    std::string page = page_head(title, words) + "<h1>" + escaped(title) + "</h1>\n";
    page += "<p class=\"file\">" + escaped(text_of(label::history_file, words) + text_of(label::colon, words))
            + escaped(shown_word(history)) + "</p>\n";
    page += "<p>" + escaped(shown_word(summed.first_word)) + " " + escaped(shown_word(summed.second_word)) + "</p>\n";
    write_scores(page, read.tests, words);
    write_pupil_fact_map(page, *pupil, words);
    write_kinds(page, summed, words);
    write_speed_and_practice(page, summed, read.class_times, words);
    page += page_foot();
    std::fputs(page.c_str(), stdout);
    return 0;
}
