#pragma once

#include <span>
#include <string>

// A pupil practises from what the history at `history` says they know:
// after the student number, the ten facts the model chooses
// (mastery/practice_choice.h), one try each, a miss asked again a little
// later. The questions go to the history, nothing to the record file.
// Returns the exit status: 1 when the history could not be read or
// written, 0 otherwise.
// In a class folder, the model is made from every computer's history,
// `folder`, read as one under the folder's name, and the questions go to
// this computer's, `history`.
int practice(const std::string& history, int fluent_seconds, std::span<const std::string> folder = {},
             const std::string& folder_name = {});
