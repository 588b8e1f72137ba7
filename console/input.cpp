#include "console/input.h"

#include <charconv>
#include <cstdlib>

#include "console/terminal.h"

namespace {

// The C locale's whitespace, whatever the locale's character type: in
// another, isspace may take a byte of a GBK or UTF-8 word for a space.
bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// A sign that an answer's read took after its number, when a digit came
// after it: the stream can give back only one byte, so the sign waits
// here for the next read of the same stream.
struct held_byte {
    std::FILE* stream = nullptr;
    int byte = EOF;
};
held_byte held;

int get(std::FILE* in)
{
    if (held.stream == in && held.byte != EOF) {
        const int c = held.byte;
        held.byte = EOF;
        return c;
    }
    return take_typed_byte(in);
}

// Returns the first byte that is not whitespace, or EOF.
int skip_space(std::FILE* in)
{
    int c = get(in);
    while (is_space(c))
        c = get(in);
    return c;
}

// The blanks of a line: whitespace but its end.
int skip_blanks(std::FILE* in)
{
    int c = get(in);
    while (c != '\n' && is_space(c))
        c = get(in);
    return c;
}

void drop_line_from(int c, std::FILE* in)
{
    while (c != EOF && c != '\n')
        c = get(in);
}

// Keeps the bytes a read takes after the whitespace, up to taken_max of
// them, when it has somewhere to keep them.
class keeper {
public:
    explicit keeper(std::string* taken) : taken_(taken) {}

    void keep(int c)
    {
        if (taken_ && count_++ < taken_max)
            taken_->push_back(static_cast<char>(c));
    }

    int take(std::FILE* in)
    {
        int c = get(in);
        if (c != EOF)
            keep(c);
        return c;
    }

    void give_back(int c, std::FILE* in)
    {
        if (c == EOF)
            return;
        give_back_typed_byte(c, in);
        if (taken_ && count_-- <= taken_max)
            taken_->pop_back();
    }

private:
    std::string* taken_;
    std::size_t count_ = 0;
};

number_read read_number_keeping(std::FILE* in, std::string* taken)
{
    flush_before_input();
    int c = skip_space(in);
    if (c == EOF)
        return {read_status::end_of_input, 0};
    keeper kept(taken);
    kept.keep(c);

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = kept.take(in);
    }
    if (!is_digit(c)) {
        kept.give_back(c, in);
        return {read_status::not_a_number, 0};
    }

    // Ten significant digits hold every 32-bit value; a longer run is
    // taken all the same and judged out of range.
    char digits[1 + 10] = {'-'};
    std::size_t length = 1;
    bool too_many = false;
    for (; is_digit(c); c = kept.take(in)) {
        if (c == '0' && length == 1)
            continue;
        if (length < sizeof digits)
            digits[length++] = static_cast<char>(c);
        else
            too_many = true;
    }
    kept.give_back(c, in);

    if (length == 1)
        return {read_status::ok, 0};
    const char* first = negative ? digits : digits + 1;
    std::int64_t value = 0;
    std::from_chars(first, digits + length, value);
    if (too_many || value < INT32_MIN || value > INT32_MAX)
        return {read_status::out_of_range, 0};
    return {read_status::ok, static_cast<std::int32_t>(value)};
}

} // namespace

number_read read_number(std::FILE* in)
{
    return read_number_keeping(in, nullptr);
}

number_read read_number(std::string& taken, std::FILE* in)
{
    taken.clear();
    return read_number_keeping(in, &taken);
}

word_read read_word(std::size_t limit, std::FILE* in)
{
    flush_before_input();
    int c = skip_space(in);
    if (c == EOF)
        return {read_status::end_of_input, {}};

    word_read word{read_status::ok, {}};
    for (; c != EOF && !is_space(c); c = get(in)) {
        if (word.text.size() < limit)
            word.text.push_back(static_cast<char>(c));
        else
            word.status = read_status::too_long;
    }
    if (c != EOF)
        give_back_typed_byte(c, in);
    return word;
}

void drop_line(std::FILE* in)
{
    drop_line_from(get(in), in);
}

std::string drop_line_keeping_word(std::FILE* in)
{
    std::string word;
    int c = get(in);
    for (; c != EOF && !is_space(c); c = get(in))
        if (word.size() < taken_max)
            word.push_back(static_cast<char>(c));
    drop_line_from(c, in);
    return word;
}

void drop_line_unless_number(std::FILE* in)
{
    int c = skip_blanks(in);
    if (is_digit(c)) {
        give_back_typed_byte(c, in);
        return;
    }
    if (c == '+' || c == '-') {
        const int next = get(in);
        if (is_digit(next)) {
            give_back_typed_byte(next, in);
            held = {in, c};
            return;
        }
        c = next;
    }
    drop_line_from(c, in);
}

number_read read_answer(std::string& taken, std::FILE* in)
{
    number_read answer = read_number(taken, in);
    if (answer.status == read_status::ok || answer.status == read_status::out_of_range)
        drop_line_unless_number(in);
    else if (answer.status == read_status::not_a_number)
        taken += drop_line_keeping_word(in);
    return answer;
}

number_read read_number_alone(std::FILE* in)
{
    number_read number = read_number(in);
    if (number.status == read_status::end_of_input)
        return number;
    const int c = number.status == read_status::not_a_number ? get(in) : skip_blanks(in);
    if (c != EOF && c != '\n') {
        drop_line_from(c, in);
        return {read_status::not_a_number, 0};
    }
    return number;
}

number_read read_number_or_leave(std::string* taken)
{
    number_read number = taken ? read_number(*taken) : read_number();
    if (number.status == read_status::end_of_input)
        std::exit(0);
    return number;
}

number_read read_answer_or_leave(std::string& taken)
{
    number_read answer = read_answer(taken);
    if (answer.status == read_status::end_of_input)
        std::exit(0);
    return answer;
}

number_read read_number_alone_or_leave()
{
    number_read number = read_number_alone();
    if (number.status == read_status::end_of_input)
        std::exit(0);
    return number;
}

word_read read_word_or_leave(std::size_t limit)
{
    word_read word = read_word(limit);
    if (word.status == read_status::end_of_input)
        std::exit(0);
    return word;
}
