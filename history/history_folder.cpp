/*
 * Reads several history files as one, in the order given, handing their tests to the caller's
 * function and summing what each reading reports. A missing file does not stop it; any other
 * failure does, after earlier tests have already been handed over.
 */
#include "history/history_folder.h"

#include <string_view>
#include <unordered_set>

#include "console/visible.h"

namespace {

// Sums per file, before repeated tests are sorted out, so a row counted in two copies counts
// twice.
void add_counts(history_reading& all, const history_reading& one)
{
    all.torn_tail = all.torn_tail || one.torn_tail;
    all.left_out += one.left_out;
    all.broken_tests += one.broken_tests;
    all.broken_rows += one.broken_rows;
    all.untimed_rows += one.untimed_rows;
    all.future_rows += one.future_rows;
}

} // namespace

history_reading read_histories(std::span<const std::string> paths,
                               const std::function<void(const history_test&)>& each, std::int64_t today,
                               std::optional<std::int32_t> only)
{
    history_reading all;
    std::unordered_set<std::string> seen;
    for (const std::string& path : paths) {
        const history_reading one = read_history(
            path,
            [&](const history_test& test) {
                // emplace reports false for an id already seen, in this file or an earlier one.
                // Tests without an id can't be matched, so they always pass.
                if (test.id.empty() || seen.emplace(test.id).second)
                    each(test);
            },
            today, only);
        if (one.failed && !one.missing) {
            all.failed = failure(visible(path) + ": " + one.failed.why());
            return all;
        }
        add_counts(all, one);
    }
    return all;
}
