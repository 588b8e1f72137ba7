#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The words of the text report and the page, in the teacher's language.

enum class language {
    english,
    chinese,
};

// Chinese where the locale's language for messages is (LC_ALL, else
// LC_MESSAGES, else LANG, the first that is set and not empty, beginning
// with "zh"); English otherwise.
language language_of_messages();

enum class label {
    class_report,
    record_file,
    all_files,
    no_tests,
    tests,
    students,
    lowest_score,
    median_score,
    mean_score,
    highest_score,
    outside,
    outside_left_out,
    ranks,
    scores,
    band_of_all, // a band's tests of all, in the plain mode's chart
    students_heading,
    chart_title,
    number,
    tests_column,
    best,
    latest,
    mean,
    rank,
    file,
    first_word,
    second_word,
    below_pass,
    mark_column,      // the heading of the column of the mark, for a screen reader
    below_pass_words, // the mark's words, for a screen reader
    warnings,
    several_words,
    word_one_test,
    word_tests,
    old_file,
    old_file_records,
    old_file_scores,
    old_file_tail,
    old_file_import,
    colon,
    list_separator,
    history_file,
    no_history_tests,
    progress,
    most_missed,
    needs_help,
    by_week,
    first_score,
    latest_score,
    change,
    first_day,
    latest_day,
    fact,
    asked,
    missed,
    mean_seconds,
    reason,
    week,
    mean_score_column,
    none_missed,
    none,
    week_chart,
    reason_below_pass,
    reason_below_best,
    reason_no_test,
    reason_separator,
    made_at,
    tests_on,
    tests_from,
    score_axis,
    history_files,
    class_list,
    class_list_name,
    class_list_class,
    class_list_note,
    no_test_yet,
    not_on_the_list,
    typed_instead,
    mastery,
    mastered,
    fluent,
    learning,
    kind_addition,
    kind_carrying,
    kind_subtraction,
    kind_borrowing,
    kind_cells,
    kind,
    answers,
    right_at_once,
    median_seconds,
    missed_kinds,
    missed_facts,
    place,
    not_mastered_by,
    more_tied,
    no_missed_facts,
    practice,
    practices,
    questions,
    before_practice,
    after_practice,
    practice_cells,
    no_practice,
    reason_kind,
    reason_slow,
    fact_map,
    fact_map_note,
    addition_map,
    subtraction_map,
    cell_title,
    not_answered,
    legend,
    student_page,
    scores_over_time,
    student_map,
    student_map_note,
    new_fact,
    speed,
    speed_line,
    no_such_student,
    short_addition,
    short_carrying,
    short_subtraction,
    short_borrowing,
    letter_learning,
    letter_fluent,
    letter_mastered,
    cell_title_one,
    map_facts, // a kind's facts, in a map's words for a screen reader
};

// The label in UTF-8; each "{}" in it stands for one of `values`, in order.
std::string text_of(label which, language in, std::initializer_list<std::string_view> values = {});

// The label of a count, `count` its first value: in English its singular
// form when the count is one ("1 record holds"), else its plural.
std::string count_of(label which, language in, std::uint64_t count, std::initializer_list<std::string_view> values = {});

// Every label, in the order of the enum: for the tests of the table.
std::size_t label_count();
