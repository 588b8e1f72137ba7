#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "history/history_lines.h"
#include "history/history_reader.h"

// How many tests are kept open while their rows are read, as a
// spreadsheet's sort may leave a test's rows apart: the rows of one fewer
// other tests may lie between a test's first row and its last, and a test
// whose rows lie further apart is two tests with rows missing.
inline constexpr std::size_t open_tests_at_most = 1024;

// The rows of the history, in the file's order, made into whole tests:
// rows with an id by their id, the rows of version 1.2.0 by the rule it
// had (a run of rising question numbers). What is not whole, or not
// dated by `today`, is counted in the reading and left out.
class test_grouper {
public:
    test_grouper(std::int64_t today, const std::function<void(const history_test&)>& each, history_reading& reading)
        : today_(today), each_(each), reading_(reading)
    {
        open_.reserve(open_tests_at_most);
    }

    void add(const history_row& row);
    // The rows of a block's run, that go to one test.
    void add(const block_rows& rows, std::size_t run);
    void finish();

private:
    struct group {
        std::string id;
        std::string finished;
        std::string first_word;
        std::string second_word;
        std::int32_t number = 0;
        bool practice = false;
        bool foreign = false; // a row with its id that is not its own
        std::vector<history_row> rows;
    };


    static void start(group& tests, const history_row& row);
    static bool owns(const group& tests, const history_row& row);
    static bool whole(const group& tests);
    void add_to_run(const history_row& row);
    void add_by_id(const history_row& row);
    void judge(group& tests, bool by_id);
    std::unique_ptr<group> fresh();

    std::int64_t today_;
    const std::function<void(const history_test&)>& each_;
    history_reading& reading_;
    group run_; // the 1.2.0 test being read
    bool run_open_ = false;
    // By id, each a view of its own test's id.
    std::unordered_map<std::string_view, std::unique_ptr<group>> open_;
    std::deque<group*> order_; // the open tests, the one that started first first
    std::vector<std::unique_ptr<group>> spare_;
    group* last_ = nullptr; // the open test the row before went to
};
