#pragma once

#include <span>
#include <string>

// A pupil practises the facts they missed, as the history at `history`
// keeps them: the program asks for the student number, then each fact
// whose latest question for that number was not right at the first try,
// most recently missed first, at most ten, and once more each one not
// right at once now; ten new questions when there is none. The questions
// go to the history, nothing to the record file. Returns the exit status:
// 1 when the history could not be read or written, 0 otherwise.
// In a class folder, the facts come from every computer's history,
// `folder`, read as one under the folder's name, and the questions go to
// this computer's, `history`.
int practice(const std::string& history, std::span<const std::string> folder = {}, const std::string& folder_name = {});
