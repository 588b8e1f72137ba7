/*
 * Plays a pupil against the running program: chooses from the menu, answers the ten questions
 * right or wrong as told, types the information, and meanwhile builds in expected_ the text that
 * should be printed. until moves at_, the place up to which the output has been read, and
 * questions are parsed from what it returns. So calls must follow the program's own order:
 * start_test, the answers, see_total, the information. A wait that fails throws, with the end of
 * the output.
 */
#include "support/pupil.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "support/texts.h"

using namespace std::chrono_literals;

namespace {

constexpr int question_count = 10;
constexpr int tries = 3;
// Indexed by the number of wrong tries: the third one costs the whole question.
constexpr int points_by_wrong_answers[tries + 1] = {10, 7, 5, 0};

const std::string separator = " " + std::string(69, '-') + "\n    \n\n";

// %n gives the length that was read, so trailing text is refused: "12+7" uses 4 characters of 4,
// "12+7x" 4 of 5.
question parse(const std::string& prompt)
{
    question q{};
    int used = 0;
    if (std::sscanf(prompt.c_str(), "%d%c%d%n", &q.first, &q.sign, &q.second, &used) != 3
        || used != static_cast<int>(prompt.size()) || (q.sign != '+' && q.sign != '-'))
        throw std::runtime_error("not a question: \"" + prompt + "\"");
    return q;
}

} // namespace

plan random_plan(std::mt19937& random, std::string text1, std::int32_t number, std::string text2)
{
    plan who;
    for (int& wrong : who.wrong)
        wrong = std::uniform_int_distribution(0, tries)(random);
    who.text1 = std::move(text1);
    who.number = number;
    who.text2 = std::move(text2);
    return who;
}

// Eight questions right at once and two after one wrong try make 8*10 + 2*7 = 94.
int planned_total(const plan& who)
{
    int total = 0;
    for (int wrong : who.wrong)
        total += points_by_wrong_answers[wrong];
    return total;
}

stored_record record_of(const plan& who)
{
    return {who.text1, who.number, planned_total(who), who.text2};
}

std::string typed_information(const plan& who)
{
    return who.text1 + " " + std::to_string(who.number) + "\n" + who.text2 + "\n";
}

std::string rank_of(int total)
{
    return total >= 90 ? "SMART" : total >= 80 ? "GOOD" : total >= 70 ? "OK" : total >= 60 ? "PASS" : "TRY AGAIN";
}

std::ostream& operator<<(std::ostream& out, const question& q)
{
    return out << q.prompt();
}

std::string banner()
{
    return std::string(11, '-') + console("欢迎来到测试，面对疾风吧！！") + std::string(14, '-') + "\n";
}

std::string information_request()
{
    return console("请输入学生信息！！！\n");
}

// Does nothing when the menu was already awaited, so its screen isn't expected twice for one
// appearance.
void pupil::reach_menu()
{
    if (at_menu_)
        return;
    until("choose(0-4):");
    expected_ += menu_screen();
    at_menu_ = true;
}

void pupil::choose(std::string_view choice)
{
    reach_menu();
    at_menu_ = false;
    run_.send(std::string(choice) + "\n");
}

void pupil::start_test()
{
    asked_.clear();
    total_ = 0;
    reach_menu();
    // The menu is reached first so that this second is read just before the choice is sent.
    sent_at_ = std::time(nullptr);
    choose("2");
    expected_ += banner();
}

// An empty or short list leaves the question open: the prompt is expected once more, and neither
// points nor separator are added. One wrong try and a right one expect the prompt, "wroing", the
// prompt and "RIGHT", and add 7 points.
void pupil::answer(const std::vector<reply>& given)
{
    const std::string header = "this is the " + std::to_string(asked_.size() + 1) + " question\n";
    until(header);
    const question q = parse(until("="));
    EXPECT_TRUE(q.second <= q.first && q.first + q.second <= 50) << "question " << q;
    if (asked_.empty())
        first_seen_at_ = std::time(nullptr);
    asked_.push_back(q);
    expected_ += header;

    // An addition leaves its verdict on the prompt's line.
    const std::string end = q.sign == '+' ? "" : "\n";
    std::string lines;
    int wrong = 0;
    bool ended = false;
    for (const reply& a_try : given) {
        if (ended)
            throw std::logic_error("tries after question " + std::to_string(asked_.size()) + " ended");
        expected_ += q.prompt();
        lines += a_try.typed(q.answer()) + "\n";
        if (a_try.right) {
            expected_ += "RIGHT" + end;
            ended = true;
        } else {
            expected_ += "wroing\n";
            if (++wrong == tries) {
                expected_ += "answer:" + std::to_string(q.answer()) + end;
                ended = true;
            }
        }
    }
    // The tries go in one piece, without waiting for the verdicts, which are recorded in
    // expected_.
    if (!lines.empty())
        run_.send(lines);
    if (!ended) {
        expected_ += q.prompt();
        return;
    }
    total_ += points_by_wrong_answers[wrong];
    expected_ += separator;
}

// A digit is the try that is right, 0 for none: "1230111111" makes 10+7+5+0+6*10 = 82.
void pupil::answer_all(std::string_view digits)
{
    if (digits.size() != question_count)
        throw std::logic_error("a plan needs ten questions: " + std::string(digits));
    for (char digit : digits) {
        const int wrong = digit == '0' ? tries : digit - '1';
        std::vector<reply> these(static_cast<std::size_t>(wrong), replies::one_too_many);
        if (wrong < tries)
            these.push_back(replies::right);
        answer(these);
    }
}

void pupil::see_total(std::string_view rank)
{
    const std::string end_block = console("总分：") + std::to_string(total_) + "\n" + "\n\n" + console("总分\n")
                                  + std::string(rank) + "\n\n";
    expected_ += end_block + information_request();
    const std::string shown = until(information_request());
    // What came before also holds the last question's verdict, so the end alone is compared.
    if (!shown.ends_with(end_block))
        fail("the test did not end with a total of " + std::to_string(total_) + ", " + std::string(rank));
}

void pupil::take_test(std::string_view digits, std::string_view rank, std::string_view information)
{
    start_test();
    answer_all(digits);
    see_total(rank);
    type(information);
    expect("\n");
}

// A last_step of 0 stops after the choice, 1 to 10 after that question, information_step after
// typing the information; another value goes on to the end.
void pupil::take_test(const plan& who, int last_step)
{
    start_test();
    if (last_step == 0)
        return;
    for (int question = 1; question <= question_count; ++question) {
        // The kinds of wrong try take turns.
        static constexpr reply wrong_kinds[] = {replies::one_too_many, replies::letter_then_right, replies::negative,
                                                replies::right_after_the_digits_of_2_to_the_32};
        std::vector<reply> these;
        const int wrong = who.wrong[static_cast<std::size_t>(question - 1)];
        // Question 1 begins with letter_then_right (1 % 4 = 1), then negative; question 2 begins
        // with negative.
        for (int attempt = 0; attempt < wrong; ++attempt)
            these.push_back(wrong_kinds[(question + attempt) % 4]);
        if (wrong < tries)
            these.push_back(replies::right);
        answer(these);
        if (last_step == question)
            return;
    }
    see_total(rank_of(planned_total(who)));
    type(typed_information(who));
    if (last_step == information_step)
        return;
    expect("\n");
}

exit_result pupil::quit()
{
    choose("0");
    run_.close_input();
    return run_.wait_exit(20s);
}

// With both readings in one second, a clock reading between them gave that second too; otherwise
// it can't be told which it was.
std::optional<std::time_t> pupil::seed_second() const
{
    if (sent_at_ != first_seen_at_)
        return std::nullopt;
    return sent_at_;
}

std::string pupil::until(std::string_view text)
{
    if (!run_.wait_for(text, 20s))
        fail("never saw \"" + std::string(text) + "\"");
    // wait_for keeps its own place; the two agree as long as waits go through here.
    const std::size_t found = run_.output().find(text, at_);
    std::string before = run_.output().substr(at_, found - at_);
    at_ = found + text.size();
    return before;
}

void pupil::fail(const std::string& what) const
{
    constexpr std::size_t shown = 1500;
    const std::string& out = run_.output();
    throw std::runtime_error(what + "\n--- end of the output so far:\n"
                             + (out.size() > shown ? out.substr(out.size() - shown) : out) + "\n---");
}
