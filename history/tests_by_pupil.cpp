#include "history/tests_by_pupil.h"

#include <utility>

namespace {

// Tests in a batch: enough that a batch's switch is rare, few enough
// that two batches take little room, 32 bytes a row.
constexpr std::size_t batch_tests = 1024;

} // namespace

tests_by_pupil::tests_by_pupil(std::size_t parts, part_work work)
    : work_(std::move(work)), switch_(static_cast<std::ptrdiff_t>(parts + 1), change_places{this})
{
    for (batch& each : batches_)
        each.resize(parts);
}

tests_by_pupil::~tests_by_pupil()
{
    finish();
}

void tests_by_pupil::add(const history_test& test)
{
    kept_tests& into = batches_[keeping_][static_cast<std::uint32_t>(test.number) % batches_[keeping_].size()];
    for (const history_row& row : test.rows)
        into.rows.push_back(own_fields_of(row));
    into.tests.push_back({test.when, test.number, test.practice, test.score, std::string(test.first_word),
                          std::string(test.second_word), into.rows.size()});
    if (++kept_ == batch_tests)
        switch_batches();
}

// The parts' threads start with the first batch, so that a history of
// fewer tests is worked on by the caller alone.
void tests_by_pupil::switch_batches()
{
    if (workers_.empty())
        for (std::size_t i = 0; i < batches_[0].size(); ++i)
            workers_.emplace_back([this, i] { work_on(i); });
    switch_.arrive_and_wait();
}

void tests_by_pupil::change_places::operator()() const noexcept
{
    handing->keeping_ = 1 - handing->keeping_;
    handing->kept_ = 0;
    handing->stopped_ = handing->stopping_;
}

// A part waits for each switch, and works on its tests of the batch that
// was kept, until the switch that stops the parts.
void tests_by_pupil::work_on(std::size_t part)
{
    std::vector<history_row> rows;
    for (;;) {
        switch_.arrive_and_wait();
        if (stopped_)
            return;
        work_on(part, batches_[1 - keeping_][part], rows);
    }
}

void tests_by_pupil::work_on(std::size_t part, kept_tests& kept, std::vector<history_row>& rows)
{
    std::size_t start = 0;
    for (const kept_test& test : kept.tests) {
        rows.clear();
        for (std::size_t i = start; i < test.rows_end; ++i) {
            history_row& whole = rows.emplace_back();
            whole.number = test.number;
            whole.practice = test.practice;
            put_own_fields(whole, kept.rows[i]);
        }
        start = test.rows_end;
        work_(part, {{}, {}, test.when, test.number, test.first_word, test.second_word, test.practice, test.score, rows});
    }
    kept.tests.clear();
    kept.rows.clear();
}

// Without threads, the caller works on what is kept; with them, the first
// switch hands them what is kept, the second stops them once they have
// worked on it.
void tests_by_pupil::finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (workers_.empty()) {
        std::vector<history_row> rows;
        for (std::size_t part = 0; part < batches_[keeping_].size(); ++part)
            work_on(part, batches_[keeping_][part], rows);
        return;
    }
    switch_.arrive_and_wait();
    stopping_ = true;
    switch_.arrive_and_wait();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
}
