#pragma once

#include <optional>
#include <span>
#include <string>

#include "mastery/pupil_model.h"

// What the practice and the progress screen share: the pupil found by the
// number typed, in the history's model, and their words shown.

struct looked_up {
    int status = 0; // the exit status, when no pupil was found
    std::optional<mastery_model> model; // with the one pupil, when found
};

// Asks for the student number and builds that pupil's model from the
// history at `path`. A number that is none, or that has no row, gets the
// search's not-found text and the key wait; a history that can't be read
// one line on standard error, and status 1.
// With `folder`, the histories of a class folder are read as one, under
// the folder's name, `path`.
looked_up look_up_pupil(const std::string& path, int fluent_seconds, std::span<const std::string> folder = {});

// The pupil's words, from their latest row, on a line, so that they see
// it is them.
void show_words(const pupil_mastery& pupil);
