#include "reports/class_model.h"

#include <span>
#include <utility>

#include "files/side_by_side.h"

namespace {

// Tests in a batch: enough that its threads are worth starting, few
// enough that two batches take little room, 32 bytes a row.
constexpr std::size_t batch_tests = 1024;

void build(mastery_model& model, std::vector<row_answer>& rows, auto& tests)
{
    const std::span<const row_answer> all(rows);
    std::size_t start = 0;
    for (const auto& test : tests) {
        model.add_test(test.number, test.first_word, test.second_word, test.day,
                       all.subspan(start, test.rows_end - start));
        start = test.rows_end;
    }
    tests.clear();
    rows.clear();
}

} // namespace

class_model::class_model(int fluent_seconds)
{
    const std::size_t parts = cores_for_work();
    for (std::size_t i = 0; i < parts; ++i)
        models_.emplace_back(fluent_seconds);
    for (batch& each : batches_)
        each.resize(parts);
}

class_model::~class_model()
{
    wait_for_building();
}

void class_model::add_test(const history_test& test)
{
    kept_tests& into = batches_[keeping_][static_cast<std::uint32_t>(test.number) % models_.size()];
    for (const history_row& row : test.rows)
        into.rows.push_back(answer_of_row(row));
    into.tests.push_back({test.number, test.when.local_day, std::string(test.first_word),
                          std::string(test.second_word), into.rows.size()});
    if (++kept_ == batch_tests)
        start_building();
}

// The batch kept is built on threads of its own, once the one before has
// been built, as each model takes its tests in order.
void class_model::start_building()
{
    wait_for_building();
    batch& built = batches_[keeping_];
    building_ = std::thread([this, &built] {
        side_by_side(models_.size(), [&](std::size_t i) { build(models_[i], built[i].rows, built[i].tests); });
    });
    keeping_ = 1 - keeping_;
    kept_ = 0;
}

void class_model::wait_for_building()
{
    if (building_.joinable())
        building_.join();
}

mastery_model& class_model::finish()
{
    start_building();
    wait_for_building();
    for (std::size_t i = 1; i < models_.size(); ++i)
        models_.front().take_pupils(std::move(models_[i]));
    return models_.front();
}
