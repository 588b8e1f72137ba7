#pragma once

#include <barrier>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "history/history_reader.h"
#include "mastery/pupil_model.h"

// The mastery model of a whole class's history, built beside the reading,
// as its answers are most of the report's work: the pupils are shared out
// among several models by their number, each model built on a thread of
// its own from its pupils' tests in the order they were handed on. The
// tests are kept in batches; a batch is built into the models while the
// next one is kept.
class class_model {
public:
    explicit class_model(int fluent_seconds);
    ~class_model();
    class_model(const class_model&) = delete;
    class_model& operator=(const class_model&) = delete;

    void add_test(const history_test& test);
    // Builds what is kept, and gives every pupil in one model.
    mastery_model& finish();

private:
    struct kept_test {
        std::int32_t number = 0;
        std::int64_t day = 0;
        std::string first_word;
        std::string second_word;
        std::size_t rows_end = 0; // of the batch's rows for its part
    };
    // One model's tests of a batch.
    struct kept_tests {
        std::vector<kept_test> tests;
        std::vector<row_answer> rows;
    };
    using batch = std::vector<kept_tests>; // one for each model

    void build(std::size_t part);
    void switch_batches();
    void stop();

    std::vector<mastery_model> models_;
    batch batches_[2];
    std::size_t keeping_ = 0; // the batch kept; the other is built
    std::size_t kept_ = 0;    // tests in the batch kept
    bool stopping_ = false;
    bool stopped_ = false;
    // The switch's phases end when the batch kept is full and the other
    // built: the two change places then.
    struct change_places {
        class_model* model;
        void operator()() const noexcept;
    };
    std::barrier<change_places> switch_;
    std::vector<std::thread> builders_;
};
