/*
 * Settles which of the named record files are read: a file is known by its identity rather than
 * its path, the first name given for it is kept, and the order of the names is preserved. Each
 * file kept is also looked up for records set aside beside it, which are only warned of.
 */
#include "reports/files_read.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "console/visible.h"
#include "files/file_identity.h"
#include "records/import.h"
#include "records/kept_records.h"

namespace {

void warn_of_kept_records(const std::string& file)
{
    const std::uint64_t kept = kept_records_count(file);
    if (kept == 0)
        return;
    const std::string kept_file = kept_records_path(file);
    std::fprintf(stderr, "sumdrill: %s holds %llu record%s kept aside for %s, left out here; %s adds %s\n",
                 visible(kept_file).c_str(), static_cast<unsigned long long>(kept), kept == 1 ? "" : "s",
                 visible(file).c_str(), visible(import_command_line(file, kept_file)).c_str(),
                 kept == 1 ? "it" : "them");
}

} // namespace

void warn_of_records_kept_aside(std::span<const std::string> files)
{
    for (const std::string& file : files)
        warn_of_kept_records(file);
}

std::vector<std::string> record_files_to_read(std::span<const std::string> named)
{
    std::vector<std::string> files;
    std::vector<std::pair<file_identity, std::string>> seen;
    for (const std::string& file : named) {
        // A file that can't be looked at is left to the reading to say why.
        const std::optional<file_identity> identity = identity_of(file);
        // A file without an identity matches nothing and is never remembered, so it is passed on
        // each time it is named.
        const auto earlier = identity ? std::ranges::find(seen, *identity, &std::pair<file_identity, std::string>::first)
                                      : seen.end();
        if (earlier != seen.end()) {
            std::fprintf(stderr, "sumdrill: %s is %s again, and is read once\n", visible(file).c_str(),
                         visible(earlier->second).c_str());
            continue;
        }
        if (identity)
            seen.emplace_back(*identity, file);
        // Comes after the check for repeats, so that a file named twice is not warned of twice.
        warn_of_kept_records(file);
        files.push_back(file);
    }
    return files;
}
