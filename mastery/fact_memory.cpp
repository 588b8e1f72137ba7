/*
 * Judges an answer, folds it into a fact's few bytes, and reads the fact's state and due day back
 * from them. remember moves the box and shifts the marks of the last three answers; state_of goes
 * by the marks alone, due_day by the box and latest date alone. Answers must be given in time
 * order, since each is compared with the latest date only.
 */
#include "mastery/fact_memory.h"

#include <array>

#include "quiz/question_result.h"

namespace {

constexpr std::uint8_t fluent_bits = 0x07;
constexpr int same_day_shift = 3;
constexpr std::uint8_t count_bits = 0x60;
constexpr int count_shift = 5;
constexpr std::uint8_t practised_bit = 0x80;
constexpr int remembered_answers = 3;

constexpr std::array<int, box_count> days_in_box = {0, 1, 3, 7, 21};

int answer_count(const fact_memory& memory)
{
    return (memory.recent & count_bits) >> count_shift;
}

} // namespace

answer_kind judge_answer(int points, std::int64_t tenths, int fluent_seconds)
{
    if (points != points_after(0))
        return answer_kind::missed;
    // The limit itself still counts as fluent: with 3 seconds, 30 tenths are fluent and 31 slow.
    return tenths <= std::int64_t{fluent_seconds} * 10 ? answer_kind::fluent : answer_kind::slow;
}

void remember(fact_memory& memory, answer_kind answer, std::int64_t day)
{
    const int count = answer_count(memory);
    // A first answer goes to box 1 even when fluent. A slow one later on matches neither branch
    // and leaves the box as it is.
    if (count == 0 || answer == answer_kind::missed)
        memory.box = 1;
    else if (answer == answer_kind::fluent)
        memory.box = static_cast<std::uint8_t>(memory.box < box_count ? memory.box + 1 : box_count);

    // The latest answer becomes the one before; the one before that keeps
    // its mark of the same date only while the date stays the same.
    std::uint8_t same_day = 0;
    // The old mark said whether the answer before shared the latest date. That date being today's
    // too, the mark holds and moves up one place; on a new date both marks are cleared.
    if (count > 0 && day == memory.latest_day)
        same_day = static_cast<std::uint8_t>((1 | (memory.recent >> same_day_shift & 1) << 1) << same_day_shift);
    const int fluent_now = answer == answer_kind::fluent ? 1 : 0;
    const auto fluent = static_cast<std::uint8_t>(((memory.recent & fluent_bits) << 1 | fluent_now) & fluent_bits);
    const int kept = count < remembered_answers ? count + 1 : remembered_answers;
    // The byte is built anew, so the practised bit must be carried over. Fluent answers on days
    // 10, 10 and 11 give 0x21, 0x4b and 0x67.
    memory.recent = static_cast<std::uint8_t>((memory.recent & practised_bit) | same_day | fluent | kept << count_shift);
    memory.latest_day = static_cast<std::int32_t>(day);
}

fact_state state_of(const fact_memory& memory)
{
    if (answer_count(memory) == 0)
        return fact_state::new_fact;
    if ((memory.recent & 1) == 0)
        return fact_state::learning;
    // The latest is fluent; one more of the two before it must be too, and
    // one of those on another date than the latest.
    bool another_fluent = false;
    bool another_date = false;
    // `before` counts back from the latest answer, whose own bit is 0. In 0x67 bit 1 is set and
    // bit 3 is not: another fluent answer on another date, so the fact is mastered.
    for (int before = 1; before < answer_count(memory); ++before) {
        if ((memory.recent >> before & 1) == 0)
            continue;
        another_fluent = true;
        if ((memory.recent >> (same_day_shift + before - 1) & 1) == 0)
            another_date = true;
    }
    return another_fluent && another_date ? fact_state::mastered : fact_state::fluent;
}

std::int64_t due_day(const fact_memory& memory)
{
    // Box 0 would index before the table, so it is read as box 1; is_due rules such a fact out by
    // itself.
    return std::int64_t{memory.latest_day} + days_in_box[memory.box > 0 ? memory.box - 1 : 0];
}

bool is_due(const fact_memory& memory, std::int64_t today)
{
    return memory.box > 0 && due_day(memory) <= today;
}

void count_test_answer(fact_memory& memory, bool right_at_once)
{
    constexpr std::uint8_t most = 0xff;
    // Both counts stop together at 255, so the right ones stay a part of the same answers.
    if (practised(memory) || memory.tests_before_practice == most)
        return;
    ++memory.tests_before_practice;
    if (right_at_once)
        ++memory.right_before_practice;
}
