#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "history/history_reader.h"

// Reads the histories of a class folder, one a computer, in the order
// given, as one history: a test or practice whose id an earlier file had
// (a file copied, or copied into another) is handed to `each` once. A
// 1.2.0 test has no id and is handed on from every file it is in. What
// the files left out is added up; the first that can't be read ends the
// reading, its name before the reason in `failed`. A missing file is
// none: a computer may not have written its history yet. With `only`,
// that pupil's rows alone, as read_history reads them.
history_reading read_histories(std::span<const std::string> paths,
                               const std::function<void(const history_test&)>& each, std::int64_t today,
                               std::optional<std::int32_t> only = std::nullopt);
