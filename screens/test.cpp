#include "screens/test.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>
#include <optional>

#include "quiz/question.h"
#include "quiz/rank.h"
#include "records/kept_records.h"
#include "records/record_file.h"
#include "records/student.h"
#include "console/input.h"
#include "console/terminal.h"
#include "console/texts.h"

// The test's texts are fixed as pupils and their teachers know them, slips
// and all: "wroing", the trailing spaces of the line after each question,
// and the newline that only a subtraction's verdict gets. Keep them so.

namespace {

constexpr int question_count = 10;
constexpr int tries = 3;
constexpr int points_by_wrong_answers[tries + 1] = {10, 7, 5, 0};

// Returns the answer typed, or nothing for one that is not a 32-bit
// number, which is never right.
std::optional<int> read_answer()
{
    number_read answer = read_number_or_leave();
    if (answer.status == read_status::not_a_number)
        drop_line();
    if (answer.status != read_status::ok)
        return std::nullopt;
    return answer.value;
}

// Asks one question until it is answered right or every try is used up.
// Returns the number of wrong answers.
int ask(int first, int second, int operator_code)
{
    const bool addition = operator_code == 0;
    const int expected = addition ? first + second : first - second;
    // An addition leaves its verdict on the prompt's line; a subtraction
    // ends the line.
    const char* verdict_end = addition ? "" : "\n";

    for (int wrong = 0;;) {
        std::printf("%d%c%d=", first, addition ? '+' : '-', second);
        if (read_answer() == expected) {
            std::printf("RIGHT%s", verdict_end);
            return wrong;
        }
        std::puts("wroing");
        if (++wrong == tries) {
            std::printf("answer:%d%s", expected, verdict_end);
            return wrong;
        }
    }
}

// Takes one set of student information: a word, a student number and a
// word. Returns false, with the bad item taken, when a word is too long for
// the record or the number is not a 32-bit number.
bool take_student_information(student& record)
{
    word_read text1 = read_word_or_leave(word_max);
    if (text1.status != read_status::ok)
        return false;
    number_read number = read_number_or_leave();
    if (number.status != read_status::ok)
        return false;
    word_read text2 = read_word_or_leave(word_max);
    if (text2.status != read_status::ok)
        return false;

    std::memcpy(record.text1, text1.text.data(), text1.text.size());
    record.number = number.value;
    std::memcpy(record.text2, text2.text.data(), text2.text.size());
    return true;
}

// No record is ever written with a cut word or a number that was not the
// one typed: the pupil is asked for all three items again.
void read_student_information(student& record)
{
    while (!take_student_information(record)) {
        drop_line();
        put_line(texts().ask_student_information);
    }
}

// Prints the total's rank word under its heading, with no newline after it.
void show_rank(int total)
{
    std::puts("\n");
    put_line(texts().rank_heading);
    std::fputs(rank_word(total), stdout);
}

} // namespace

void CS(int slot)
{
    set_colour(test_colours);
    clear_screen();
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    record_appender file;
    if (!file.open()) {
        put_line(texts().cannot_open);
        std::exit(0);
    }

    put_line(texts().test_welcome);
    int total = 0;
    for (int number = 1; number <= question_count; ++number) {
        std::printf("this is the %d question\n", number);
        int first = 0;
        int second = 0;
        int operator_code = 0;
        sjs(first, second, operator_code);
        total += points_by_wrong_answers[ask(first, second, operator_code)];
        std::fputs(" ---------------------------------------------------------------------\n    ", stdout);
        std::fputs("\n\n", stdout);
    }
    put_text(texts().total_heading + std::to_string(total) + '\n');
    show_rank(total);

    // A run's eleventh and later tests have no slot of their own.
    student beyond_table{};
    student& record = slot < table_slots ? stu[slot] : beyond_table;
    record = student{};
    record.score = total;
    std::fputs("\n\n", stdout);
    put_line(texts().ask_student_information);
    read_student_information(record);
    const append_result appended = file.append_and_close(record);
    if (appended != append_result::written)
        put_line(texts().cannot_write);
    if (appended == append_result::kept_aside)
        std::printf("the record is kept in %s; sumdrill --import=%s adds it to %s\n", kept_records_path().c_str(),
                    kept_records_path().c_str(), record_file_path().c_str());
    std::putchar('\n');
}
