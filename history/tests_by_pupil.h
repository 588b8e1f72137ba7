#pragma once

#include <barrier>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "history/history_reader.h"
#include "history/own_fields.h"

// Work on a history's tests shared out among several threads by pupil, as
// a whole class's work on its tests is more than the reading's: the tests
// of a pupil all go to one part, by the pupil's number, and each part's
// work is given them on a thread of its own in the order they were added.
// The tests are kept in batches; a batch is worked on while the next one
// is kept. A test given to the work has neither its id nor its time as
// text, and its rows have none of the views of the test's.
class tests_by_pupil {
public:
    using part_work = std::function<void(std::size_t part, const history_test& test)>;

    tests_by_pupil(std::size_t parts, part_work work);
    ~tests_by_pupil();
    tests_by_pupil(const tests_by_pupil&) = delete;
    tests_by_pupil& operator=(const tests_by_pupil&) = delete;

    void add(const history_test& test);
    // Works on what is kept; the work is all done on return.
    void finish();

private:
    struct kept_test {
        history_time when;
        std::int32_t number = 0;
        bool practice = false;
        int score = 0;
        std::string first_word;
        std::string second_word;
        std::size_t rows_end = 0; // of the batch's rows for its part
    };
    // One part's tests of a batch.
    struct kept_tests {
        std::vector<kept_test> tests;
        std::vector<own_fields> rows;
    };
    using batch = std::vector<kept_tests>; // one for each part

    void switch_batches();
    // A part's thread, and its work on its tests of a batch.
    void work_on(std::size_t part);
    void work_on(std::size_t part, kept_tests& kept, std::vector<history_row>& rows);

    // The switch's phases end when the batch kept is full and the other
    // worked on: the two change places then.
    struct change_places {
        tests_by_pupil* handing;
        void operator()() const noexcept;
    };

    part_work work_;
    batch batches_[2];
    std::size_t keeping_ = 0; // the batch kept; the other is worked on
    std::size_t kept_ = 0;    // tests in the batch kept
    bool stopping_ = false;
    bool stopped_ = false;
    bool finished_ = false;
    std::barrier<change_places> switch_;
    std::vector<std::thread> workers_;
};
