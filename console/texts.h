#pragma once

// The screens' texts that are not plain ASCII, in the console's encoding:
// each is one byte for byte as the screens have always written it, in
// UTF-8 or in GBK. The UTF-8 set is written in texts.inc; the build makes
// the GBK set from that file with iconv.
struct console_texts {
    const char* rules_questions;
    const char* rules_tries;
    const char* rules_points;
    const char* test_welcome;
    const char* total_heading;
    const char* rank_heading;
    const char* ask_student_information;
    const char* cannot_open;
    const char* cannot_write;
    const char* ask_student_number;
    const char* offer_student;
    const char* student_shown;
    const char* student_not_found;
    // The practice's last line: practice_end, the questions asked,
    // practice_end_questions, those right at once, practice_end_right.
    const char* practice_end;
    const char* practice_end_questions;
    const char* practice_end_right;
    // The line after it: practice_mastered, the facts mastered,
    // practice_fluent, those fluent, practice_of, all facts, practice_facts.
    const char* practice_mastered;
    const char* practice_fluent;
    const char* practice_of;
    const char* practice_facts;
    // The progress screen: a kind's line, its name, its bar, then
    // progress_mastered, progress_fluent, progress_learning and
    // progress_new each before its count; then progress_next before the
    // facts a practice would ask first.
    const char* kind_names[4];
    const char* progress_mastered;
    const char* progress_fluent;
    const char* progress_learning;
    const char* progress_new;
    const char* progress_next;
    const char* press_a_key; // the plain mode's line before a key wait
    const char* cleared_own_file; // in a class folder, before the file's name
};

// The set of the encoding chosen at start (console_encoding()).
const console_texts& texts();
