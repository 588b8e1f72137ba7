/*
 * Walks the class list and the students with results side by side, as a merge does, and notes the
 * numbers on which the two disagree: listed without a test, tested but not listed, or tested under
 * another name. Both must be in ascending order of number, or a pupil in both could be noted as
 * missing from one.
 */
#include <algorithm>

#include "reports/report_parts.h"
#include "reports/roster.h"

std::vector<list_note> list_notes(const report_data& report, std::string (*show)(std::string_view stored))
{
    std::vector<list_note> notes;
    if (report.list == nullptr)
        return notes;
    const language words = report.words;
    const std::vector<roster_pupil>& listed = report.list->pupils;
    const std::vector<student_results*>& students = report.all.students; // by number
    auto pupil = listed.begin();
    std::size_t next = 0;
    while (pupil != listed.end() || next < students.size()) {
        const student_results* student = next < students.size() ? students[next] : nullptr;
        // With 3 and 5 listed and 3 and 4 tested, the rounds find 3 in both, 4 only tested and 5
        // only listed.
        const bool on_list = pupil != listed.end() && (student == nullptr || pupil->number <= student->number);
        const bool tested = student != nullptr && (pupil == listed.end() || student->number <= pupil->number);
        if (on_list && !tested)
            notes.push_back({pupil->number, pupil->name, pupil->class_name, text_of(label::no_test_yet, words)});
        else if (tested && !on_list)
            notes.push_back({student->number, "", "",
                             text_of(label::not_on_the_list, words, {show(student->text1), show(student->text2)})});
        else if (on_list && tested && !same_name(pupil->name, shown_word(student->text1)))
            notes.push_back({pupil->number, pupil->name, pupil->class_name,
                             text_of(label::typed_instead, words, {show(student->text1)})});
        pupil += on_list ? 1 : 0;
        next += tested ? 1 : 0;
    }
    return notes;
}
