/*
 * Gathers history rows into whole tests and practices, judges each group and hands the good ones
 * to the callback, counting the rest in the shared reading. Rows with an id collect in open groups
 * found by that id; rows without one extend a single current run. A group is judged when its run
 * breaks, when too many groups are open, or at `finish`, which must come after the last `add`.
 */
#include "history/history_tests.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int test_questions = 10;
constexpr int highest_score = 100;
constexpr int questions_told_apart = 64; // by the bits of a word

} // namespace

void test_grouper::start(group& tests, const history_row& row)
{
    // Copied, since the row's views point into a block whose buffer is filled again while the
    // group may still be open.
    tests.id.assign(row.test);
    tests.finished.assign(row.finished);
    tests.first_word.assign(row.first_word);
    tests.second_word.assign(row.second_word);
    tests.number = row.number;
    tests.practice = row.practice;
    tests.foreign = false;
    tests.rows.clear();
}

bool test_grouper::owns(const group& tests, const history_row& row)
{
    return row.number == tests.number && row.practice == tests.practice && row.finished == tests.finished
           && row.first_word == tests.first_word && row.second_word == tests.second_word;
}

// Questions 1 to N once each; a test's N is ten and its points at most 100.
bool test_grouper::whole(const group& tests)
{
    const auto count = static_cast<int>(tests.rows.size());
    if (tests.foreign || count == 0 || count >= questions_told_apart || (!tests.practice && count != test_questions))
        return false;
    // Bit q stands for question q. With N rows, no number above N and none twice, each of 1 to N
    // is there: ten rows with two 7s fail at the second. N stays below 64, so the shift stays
    // within the word.
    std::uint64_t asked = 0;
    int score = 0;
    for (const history_row& row : tests.rows) {
        if (row.question > count || (asked >> row.question & 1) != 0)
            return false;
        asked |= std::uint64_t{1} << row.question;
        score += row.points;
    }
    return score <= highest_score;
}

void test_grouper::add(const history_row& row)
{
    if (row.test.empty())
        add_to_run(row);
    else
        add_by_id(row);
}

// The rest of the run owns its test as its first row does, and joins the
// test that row went to.
void test_grouper::add(const block_rows& rows, std::size_t run)
{
    const history_row first = rows.row(run, 0);
    add(first);
    // `add` has just put the first row in this group, so `last_` is set here; the other rows need
    // no `owns` check of their own.
    group& tests = first.test.empty() ? run_ : *last_;
    tests.rows.reserve(tests.rows.size() + rows.run_size(run) - 1);
    for (std::size_t i = 1; i < rows.run_size(run); ++i)
        tests.rows.push_back(rows.row(run, i));
}

void test_grouper::add_to_run(const history_row& row)
{
    // A question that doesn't rise ends the run: after 1 to 10, another 1 starts the next test. An
    // open run has at least one row, so `back` is valid.
    if (run_open_ && (row.question <= run_.rows.back().question || !owns(run_, row))) {
        judge(run_, false);
        run_open_ = false;
    }
    if (!run_open_) {
        start(run_, row);
        run_open_ = true;
    }
    run_.rows.push_back(row);
}

void test_grouper::add_by_id(const history_row& row)
{
    // A test's rows are one write, and so most often next to each other.
    if (last_ != nullptr && last_->id == row.test) {
        last_->foreign = last_->foreign || !owns(*last_, row);
        last_->rows.push_back(row);
        return;
    }
    auto found = open_.find(row.test);
    if (found == open_.end()) {
        if (open_.size() == open_tests_at_most) {
            // The group opened first makes room. It is judged while the map still holds it, then
            // kept for reuse; a later row with its id starts a new group.
            group* oldest = order_.front();
            order_.pop_front();
            last_ = last_ == oldest ? nullptr : last_;
            judge(*oldest, true);
            auto node = open_.extract(oldest->id);
            spare_.push_back(std::move(node.mapped()));
        }
        // A test started from the row owns it.
        std::unique_ptr<group> tests = fresh();
        start(*tests, row);
        const std::string_view id = tests->id;
        last_ = open_.emplace(id, std::move(tests)).first->second.get();
        order_.push_back(last_);
        last_->rows.push_back(row);
        return;
    }
    last_ = found->second.get();
    last_->foreign = last_->foreign || !owns(*last_, row);
    last_->rows.push_back(row);
}

std::unique_ptr<test_grouper::group> test_grouper::fresh()
{
    if (spare_.empty())
        return std::make_unique<group>();
    std::unique_ptr<group> reused = std::move(spare_.back());
    spare_.pop_back();
    return reused;
}

void test_grouper::judge(group& tests, bool by_id)
{
    const std::uint64_t count = tests.rows.size();
    const std::optional<history_time> when = parse_timestamp(tests.finished);
    if (!when) {
        reading_.untimed_rows += count;
        return;
    }
    if (when->local_day > today_) {
        reading_.future_rows += count;
        return;
    }
    // Only groups with an id must be whole; a run is handed on with the rows it has.
    if (by_id && !whole(tests)) {
        ++reading_.broken_tests;
        reading_.broken_rows += count;
        return;
    }
    std::ranges::sort(tests.rows, {}, &history_row::question);
    history_test handed{tests.id, tests.finished, *when, tests.number, tests.first_word, tests.second_word,
                       tests.practice, 0, tests.rows};
    for (history_row& row : tests.rows) {
        // The rows' views may point into blocks since overwritten, so they are turned to the
        // group's own strings before the callback sees them.
        row.finished = tests.finished;
        row.first_word = tests.first_word;
        row.second_word = tests.second_word;
        row.test = tests.id;
        handed.score += row.points;
    }
    each_(handed);
}

void test_grouper::finish()
{
    if (run_open_)
        judge(run_, false);
    run_open_ = false;
    // Groups still open are judged in the order their first rows came.
    for (group* tests : order_)
        judge(*tests, true);
    order_.clear();
    open_.clear();
    last_ = nullptr;
}
