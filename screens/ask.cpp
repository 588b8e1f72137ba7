#include "screens/ask.h"

#include <chrono>
#include <string>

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

// Asks one question until it is answered right or every try is used up.
question_result ask(int first, int second, int operator_code)
{
    const bool addition = operator_code == 0;
    question_result result;
    result.first = first;
    result.second = second;
    result.operation = addition ? '+' : '-';
    result.answer = addition ? first + second : first - second;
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

} // namespace

question_result ask_numbered(int number, int first, int second, int operator_code)
{
    put_text("this is the " + std::to_string(number) + " question\n");
    question_result result = ask(first, second, operator_code);
    put_decoration(" ---------------------------------------------------------------------\n    \n\n");
    return result;
}
