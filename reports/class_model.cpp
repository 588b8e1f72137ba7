#include "reports/class_model.h"

#include <span>
#include <utility>

#include "files/side_by_side.h"

namespace {

// Tests in a batch: enough that a batch's switch is rare, few enough
// that two batches take little room, 32 bytes a row.
constexpr std::size_t batch_tests = 1024;

} // namespace

class_model::class_model(int fluent_seconds)
    : switch_(static_cast<std::ptrdiff_t>(cores_for_work() + 1), change_places{this})
{
    const std::size_t parts = cores_for_work();
    for (std::size_t i = 0; i < parts; ++i)
        models_.emplace_back(fluent_seconds);
    for (batch& each : batches_)
        each.resize(parts);
    for (std::size_t i = 0; i < parts; ++i)
        builders_.emplace_back([this, i] { build(i); });
}

class_model::~class_model()
{
    stop();
}

void class_model::add_test(const history_test& test)
{
    kept_tests& into = batches_[keeping_][static_cast<std::uint32_t>(test.number) % models_.size()];
    for (const history_row& row : test.rows)
        into.rows.push_back(answer_of_row(row));
    into.tests.push_back({test.number, test.when.local_day, std::string(test.first_word),
                          std::string(test.second_word), into.rows.size()});
    if (++kept_ == batch_tests)
        switch_batches();
}

void class_model::change_places::operator()() const noexcept
{
    model->keeping_ = 1 - model->keeping_;
    model->kept_ = 0;
    model->stopped_ = model->stopping_;
}

// A builder waits for each switch, and builds its part of the batch that
// was kept, until the switch that stops them.
void class_model::build(std::size_t part)
{
    for (;;) {
        switch_.arrive_and_wait();
        if (stopped_)
            return;
        kept_tests& built = batches_[1 - keeping_][part];
        const std::span<const row_answer> rows(built.rows);
        std::size_t start = 0;
        for (const kept_test& test : built.tests) {
            models_[part].add_test(test.number, test.first_word, test.second_word, test.day,
                                   rows.subspan(start, test.rows_end - start));
            start = test.rows_end;
        }
        built.tests.clear();
        built.rows.clear();
    }
}

// Waits for the batch being built, and hands the kept one to the builders.
void class_model::switch_batches()
{
    switch_.arrive_and_wait();
}

void class_model::stop()
{
    if (builders_.empty())
        return;
    switch_batches();
    stopping_ = true;
    switch_batches();
    for (std::thread& builder : builders_)
        builder.join();
    builders_.clear();
}

mastery_model& class_model::finish()
{
    stop();
    for (std::size_t i = 1; i < models_.size(); ++i)
        models_.front().take_pupils(std::move(models_[i]));
    return models_.front();
}
