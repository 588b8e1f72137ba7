#include "screens/test.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>

#include "screens/ask.h"
#include "quiz/rank.h"
#include "records/kept_records.h"
#include "records/record_file.h"
#include "records/student.h"
#include "console/input.h"
#include "console/terminal.h"
#include "console/texts.h"

namespace {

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
    put_decoration("\n\n");
    put_line(texts().rank_heading);
    put_text(rank_word(total));
}

} // namespace

finished_test CS(const std::string& path, int slot)
{
    set_colour(test_colours);
    clear_screen();
    record_appender file(path);
    if (!file.open()) {
        put_line(texts().cannot_open);
        std::exit(0);
    }

    put_line(texts().test_welcome);
    finished_test done;
    done.questions = ask_new_questions();
    const int total = std::accumulate(done.questions.begin(), done.questions.end(), 0,
                                      [](int sum, const question_result& asked) { return sum + asked.points; });
    put_text(texts().total_heading + std::to_string(total) + '\n');
    show_rank(total);

    // A run's eleventh and later tests have no slot of their own.
    student beyond_table{};
    student& record = slot < table_slots ? stu[slot] : beyond_table;
    record = student{};
    record.score = total;
    put_decoration("\n\n");
    put_line(texts().ask_student_information);
    read_student_information(record);
    const append_result appended = file.append_and_close(record);
    // A record kept aside is kept all the same, and so are its rows.
    done.recorded = appended != append_result::failed;
    if (appended != append_result::written)
        put_line(texts().cannot_write);
    if (appended == append_result::kept_aside)
        put_text("the record is kept in " + kept_records_path(path) + "; sumdrill --import=" + kept_records_path(path)
                 + " adds it to " + path + "\n");
    put_decoration("\n");
    done.record = record;
    return done;
}
