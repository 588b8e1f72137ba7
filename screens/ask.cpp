#include "screens/ask.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "quiz/question.h"
#include "console/charset.h"
#include "console/encoding.h"
#include "console/input.h"
#include "console/terminal.h"

// The test's texts are fixed as pupils and their teachers know them, slips
// and all: "wroing", the trailing spaces of the line after each question,
// and the newline that only a subtraction's verdict gets. Keep them so.

namespace {

// Reads one try. One that is not a 32-bit number is never right; its
// word is kept as typed.
answer_try read_try()
{
    std::string taken;
    number_read answer = read_answer_or_leave(taken);
    if (answer.status == read_status::ok)
        return {answer.value, {}};
    // Kept to a number of bytes, the word may end in a piece of a character.
    return {std::nullopt, std::string(without_cut_end(console_encoding(), taken))};
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

question_result unanswered(int first, int second, int operator_code)
{
    const bool addition = operator_code == 0;
    question_result result;
    result.first = first;
    result.second = second;
    result.operation = addition ? '+' : '-';
    result.answer = addition ? first + second : first - second;
    return result;
}

// Asks one question until it is answered right or every try is used up.
question_result ask(int first, int second, int operator_code)
{
    const bool addition = operator_code == 0;
    question_result result = unanswered(first, second, operator_code);
    // An addition leaves its verdict on the prompt's line; a subtraction
    // ends the line.
    const char* verdict_end = addition ? "" : "\n";

    const auto shown = std::chrono::steady_clock::now();
    for (;;) {
        put_text(std::to_string(first) + result.operation + std::to_string(second) + '=');
        result.tries.push_back(read_try());
        const int wrong = static_cast<int>(result.tries.size()) - 1;
        if (result.tries.back().number == result.answer) {
            result.seconds = seconds_since(shown);
            result.points = points_after(wrong);
            put_text(std::string("RIGHT") + verdict_end);
            return result;
        }
        put_line("wroing");
        if (wrong + 1 == question_tries) {
            result.seconds = seconds_since(shown);
            result.points = points_after(question_tries);
            put_text("answer:" + std::to_string(result.answer) + verdict_end);
            return result;
        }
    }
}

// Asks one question once: a miss is told the answer at once.
question_result ask_once(int first, int second, int operator_code)
{
    question_result result = unanswered(first, second, operator_code);
    const char* verdict_end = operator_code == 0 ? "" : "\n";

    const auto shown = std::chrono::steady_clock::now();
    put_text(std::to_string(first) + result.operation + std::to_string(second) + '=');
    result.tries.push_back(read_try());
    result.seconds = seconds_since(shown);
    if (result.tries.back().number == result.answer) {
        result.points = points_after(0);
        put_text(std::string("RIGHT") + verdict_end);
    } else {
        result.points = points_after(question_tries);
        put_line("wroing");
        put_text("answer:" + std::to_string(result.answer) + verdict_end);
    }
    return result;
}

void end_question()
{
    put_decoration(" ---------------------------------------------------------------------\n    \n\n");
}

} // namespace

question_result ask_numbered(int number, int first, int second, int operator_code)
{
    put_text("this is the " + std::to_string(number) + " question\n");
    question_result result = ask(first, second, operator_code);
    end_question();
    return result;
}

question_result ask_numbered_once(int number, int first, int second, int operator_code)
{
    put_text("this is the " + std::to_string(number) + " question\n");
    question_result result = ask_once(first, second, operator_code);
    end_question();
    return result;
}

std::vector<question_result> ask_new_questions()
{
    constexpr int question_count = 10;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::vector<question_result> asked;
    for (int number = 1; number <= question_count; ++number) {
        int first = 0;
        int second = 0;
        int operator_code = 0;
        sjs(first, second, operator_code);
        asked.push_back(ask_numbered(number, first, second, operator_code));
    }
    return asked;
}
