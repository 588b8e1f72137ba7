#pragma once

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
    warnings,
    several_words,
    word_one_test,
    word_tests,
    old_file,
    old_file_tail,
    old_file_import,
    colon,
    list_separator,
};

// The label in UTF-8; each "{}" in it stands for one of `values`, in order.
std::string text_of(label which, language in, std::initializer_list<std::string_view> values = {});
