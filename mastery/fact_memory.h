#pragma once

#include <cstdint>

// What a pupil's answers say of one fact: the rules of the model, each a
// small function of what is kept of the fact.

// An answer is fluent when it is right at the first try within the fluency
// time, slow when right at the first try but later, missed otherwise.
enum class answer_kind : unsigned char { fluent, slow, missed };

inline constexpr int default_fluent_seconds = 3;
inline constexpr int fewest_fluent_seconds = 1;
inline constexpr int most_fluent_seconds = 30;

// `tenths` are the question's seconds in tenths, as the history keeps them.
answer_kind judge_answer(int points, std::int64_t tenths, int fluent_seconds);

// New: never answered. Learning: the latest answer slow or missed. Fluent:
// the latest fluent, not yet mastered. Mastered: the latest fluent, and at
// least two of the last three, on at least two local dates.
enum class fact_state : unsigned char { new_fact, learning, fluent, mastered };
inline constexpr int state_count = 4;

inline constexpr int box_count = 5;

// A fact's box, its latest answer's date and its last three answers, kept
// small: the report keeps one for every fact of every pupil. Answers are
// taken in time order.
struct fact_memory {
    std::int32_t latest_day = 0; // local days (history/history_time.h)
    std::uint8_t box = 0;        // 1 to box_count; 0 for a fact never answered
    // Bits 0 to 2: the latest answer, the one before and the one before
    // that, fluent; bits 3 and 4: the one before and the one before that on
    // the latest answer's date; bits 5 and 6: how many of the three there
    // are; bit 7: the pupil has practised the fact.
    std::uint8_t recent = 0;
    // The fact's answers in tests before the pupil first practised it, and
    // of those the ones right at once, for the report's practice section;
    // counted to 255 at most, far more than a pupil is asked one fact, so
    // that a fact takes 8 bytes.
    std::uint8_t tests_before_practice = 0;
    std::uint8_t right_before_practice = 0;
};

static_assert(sizeof(fact_memory) == 8);

// The fact after one more answer on local day `day`.
void remember(fact_memory& memory, answer_kind answer, std::int64_t day);

fact_state state_of(const fact_memory& memory);

// The day a fact in its box comes back: its latest answer's date plus 0, 1,
// 3, 7 or 21 days for boxes 1 to 5.
std::int64_t due_day(const fact_memory& memory);

// Answered, and due on `today` or before.
bool is_due(const fact_memory& memory, std::int64_t today);

inline bool practised(const fact_memory& memory)
{
    return (memory.recent & 0x80) != 0;
}
inline void mark_practised(fact_memory& memory)
{
    memory.recent |= 0x80;
}

// A test's answer, counted while the fact has not been practised yet.
void count_test_answer(fact_memory& memory, bool right_at_once);
