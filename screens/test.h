#pragma once

#include <string>
#include <vector>

#include "quiz/question_result.h"
#include "records/student.h"

// What a test gives back for the history.
struct finished_test {
    std::vector<question_result> questions; // in the order asked
    student record{};                       // as appended
    bool recorded = false;                  // in the record file, or kept aside
};

// Runs one test of ten questions and appends the pupil's record to the
// record file at `path`; `slot` is the test's place in stu. Ends the program when
// the record file can't be opened or the input ends. CS is the test's
// given name in this system, as del, sda, sjs and stu are theirs.
finished_test CS(const std::string& path, int slot);
