#pragma once

#include <span>
#include <string>

// A pupil's view of what the history at `history` says they know: after
// the student number, their words, a line a kind with a bar and the
// counts of its facts mastered, fluent, learning and new, and the five
// facts a practice would ask first; then the key wait. Returns the exit
// status: 1 when the history could not be read, 0 otherwise.
// With `folder`, of a class folder's histories read as one, `history`
// being the folder's name.
int progress(const std::string& history, int fluent_seconds, std::span<const std::string> folder = {});
