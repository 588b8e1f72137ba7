#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <random>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/driver.h"
#include "support/records.h"

// What a pupil types for one try at a question, given its right answer,
// and whether the program is to take it as right.
struct reply {
    std::string (*typed)(int answer);
    bool right;
};

// The tries a test's tables are written in. A wrong try's line is dropped
// whole, so the right answer after text on one line goes with it.
namespace replies {
inline constexpr reply right{[](int answer) { return std::to_string(answer); }, true};
inline constexpr reply right_with_plus_and_zeros{[](int answer) { return "+00" + std::to_string(answer); }, true};
inline constexpr reply blank_lines_then_right{[](int answer) { return "\n \t\n  " + std::to_string(answer); }, true};
inline constexpr reply one_too_many{[](int answer) { return std::to_string(answer + 1); }, false};
inline constexpr reply negative{[](int answer) { return std::to_string(-answer - 1); }, false};
inline constexpr reply text_then_right{[](int answer) { return "abc " + std::to_string(answer); }, false};
inline constexpr reply letter_then_right{[](int answer) { return "x" + std::to_string(answer); }, false};
inline constexpr reply sign_alone_then_right{[](int answer) { return "- " + std::to_string(answer); }, false};
inline constexpr reply beyond_32_bits{[](int) { return std::string("99999999999"); }, false};
// One line, one answer: a slip after a number is dropped with its line,
// and numbers typed ahead on one line are the tries that follow; the
// try they make right is typed already, so its line is empty.
inline constexpr reply right_then_letter{[](int answer) { return std::to_string(answer) + "o"; }, true};
inline constexpr reply one_too_many_then_letter{[](int answer) { return std::to_string(answer + 1) + "o"; }, false};
inline constexpr reply one_too_many_then_words{
    [](int answer) { return std::to_string(answer + 1) + " x " + std::to_string(answer); }, false};
inline constexpr reply beyond_32_bits_then_letter{[](int) { return std::string("99999999999o"); }, false};
inline constexpr reply one_too_many_then_right_typed_ahead{
    [](int answer) { return std::to_string(answer + 1) + " " + std::to_string(answer); }, false};
inline constexpr reply one_too_many_then_signed_right_typed_ahead{
    [](int answer) { return std::to_string(answer + 1) + " +" + std::to_string(answer); }, false};
inline constexpr reply typed_ahead{[](int) { return std::string(); }, true};
// Right only if it were taken modulo 2^32.
inline constexpr reply right_plus_2_to_the_32{
    [](int answer) { return std::to_string(std::int64_t{answer} + (std::int64_t{1} << 32)); }, false};
inline constexpr reply right_after_the_digits_of_2_to_the_32{
    [](int answer) { return "4294967296" + std::to_string(answer); }, false};
} // namespace replies

// A pupil's plan for one whole test, so that the total and the record it
// leaves are known beforehand.
struct plan {
    // Wrong answers given before the right one, question by question; 3
    // means the question is never answered right.
    std::array<int, 10> wrong{};
    std::string text1;
    std::int32_t number = 0;
    std::string text2;
};

// A plan with wrong tries drawn from `random`, none to three a question.
plan random_plan(std::mt19937& random, std::string text1, std::int32_t number, std::string text2);

// The total the plan earns: 10, 7, 5 or no points a question.
int planned_total(const plan& who);
stored_record record_of(const plan& who);
// The student information as the plan's pupil types it, on two lines.
std::string typed_information(const plan& who);

// The rank the rules give a total, as the end of a test shows it.
std::string rank_of(int total);

// The steps of one test, each one write to the program: the menu choice
// (step 0), the answers to questions 1 to 10 (steps 1 to 10), the student
// information (step 11).
inline constexpr int information_step = 11;
inline constexpr int whole_test = information_step + 1;

struct question {
    int first;
    char sign;
    int second;

    int answer() const { return sign == '+' ? first + second : first - second; }
    std::string prompt() const { return std::to_string(first) + sign + std::to_string(second) + "="; }
    bool operator==(const question&) const = default;
};

std::ostream& operator<<(std::ostream& out, const question& q);

// The texts of a test, through pipes.
std::string banner();
std::string information_request();

// Takes tests through the real program's dialogue: reads each question
// from the output, answers it, and meanwhile builds the whole transcript
// that the questions asked and the answers given imply, to be compared
// byte for byte with what the program wrote. It must be the only reader
// of the program's output while it is used. A wait that fails throws, with
// the end of the output so far.
class pupil {
public:
    explicit pupil(program& run) : run_(run) {}

    // Waits for the menu's prompt, unless it is there already.
    void reach_menu();

    // At the menu, types a choice.
    void choose(std::string_view choice);
    void start_test();

    // Answers the next question with the tries `given`, in one write.
    // Tries that end before the question does leave it waiting at its
    // prompt.
    void answer(std::initializer_list<reply> given) { answer(std::vector<reply>(given)); }
    void answer(const std::vector<reply>& given);

    // Ten questions, one digit each: right at the first, second or third
    // try, or 0 for never; every wrong try is one too many.
    void answer_all(std::string_view digits);

    // Waits for the end block with the total and `rank`, and its request
    // for the student information; throws at once when they differ.
    void see_total(std::string_view rank);

    void type(std::string_view text) { run_.send(text); }
    void expect(std::string_view text) { expected_ += text; }

    // A whole test: `digits` as answer_all takes them, then `information`.
    void take_test(std::string_view digits, std::string_view rank, std::string_view information);

    // A test as `who` plans it, with wrong tries of every kind in turn, up
    // to and with step `last_step`.
    void take_test(const plan& who, int last_step = whole_test);

    // Chooses 0 at the menu, ends the input and waits for the end.
    exit_result quit();

    int total() const { return total_; }
    const std::vector<question>& asked() const { return asked_; }
    const std::string& expected() const { return expected_; }

    // The second in which the last test took its seed, when the clock read
    // before its choice was typed and after its first question came agree.
    std::optional<std::time_t> seed_second() const;

private:
    // Returns what the program wrote from the last wait up to `text`.
    std::string until(std::string_view text);
    [[noreturn]] void fail(const std::string& what) const;

    program& run_;
    std::size_t at_ = 0;
    bool at_menu_ = false;
    std::string expected_;
    std::vector<question> asked_;
    int total_ = 0;
    std::time_t sent_at_ = 0;
    std::time_t first_seen_at_ = -1;
};
