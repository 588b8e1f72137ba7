/*
 * Asks for a student number and reads the history, or a class folder's histories, into a model for
 * that pupil. A caller goes on only when the result holds a model; without one it returns the
 * result's status, the message having been shown here.
 */
#include "screens/pupil_lookup.h"

#include <cstdio>

#include "files/csv_word.h"
#include "console/encoding.h"
#include "console/input.h"
#include "console/terminal.h"
#include "console/texts.h"
#include "console/visible.h"
#include "console/words.h"

namespace {

looked_up not_found()
{
    put_line(texts().student_not_found);
    wait_for_key();
    return {};
}

} // namespace

looked_up look_up_pupil(const std::string& path, int fluent_seconds, std::span<const std::string> folder)
{
    put_line(texts().ask_student_number);
    const number_read typed = read_number_alone_or_leave();
    if (typed.status != read_status::ok)
        return not_found();
    const std::optional<std::int32_t> number = typed.value;

    looked_up found;
    found.model.emplace(fluent_seconds, *number);
    const history_reading reading = folder.empty() ? read_mastery(path, *found.model) : read_mastery(folder, *found.model);
    // A missing history is no error here: the model stays without the pupil, and the search below
    // ends in not_found().
    if (reading.failed && !reading.missing) {
        std::fprintf(stderr, "sumdrill: %s: %s\n", visible(path).c_str(), reading.failed.why().c_str());
        return {1, std::nullopt};
    }
    note_left_out(path, reading);
    if (found.model->find(*number) == nullptr)
        return not_found();
    return found;
}

// The words are joined as UTF-8, then turned into the console's encoding and only then made
// visible.
void show_words(const pupil_mastery& pupil)
{
    const std::string words = std::string(unguarded(pupil.first_word)) + ' ' + std::string(unguarded(pupil.second_word));
    put_text(visible(utf8_as(console_encoding(), words)) + '\n');
}
