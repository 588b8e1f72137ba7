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

// Returns the first byte that is not whitespace, or EOF.
int skip_space(std::FILE* in)
{
    int c = std::getc(in);
    while (is_space(c))
        c = std::getc(in);
    return c;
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
        int c = std::getc(in);
        if (c != EOF)
            keep(c);
        return c;
    }

    void give_back(int c, std::FILE* in)
    {
        if (c == EOF)
            return;
        std::ungetc(c, in);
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
    for (; c != EOF && !is_space(c); c = std::getc(in)) {
        if (word.text.size() < limit)
            word.text.push_back(static_cast<char>(c));
        else
            word.status = read_status::too_long;
    }
    if (c != EOF)
        std::ungetc(c, in);
    return word;
}

void drop_line(std::FILE* in)
{
    int c = std::getc(in);
    while (c != EOF && c != '\n')
        c = std::getc(in);
}

std::string drop_line_keeping_word(std::FILE* in)
{
    std::string word;
    int c = std::getc(in);
    for (; c != EOF && !is_space(c); c = std::getc(in))
        if (word.size() < taken_max)
            word.push_back(static_cast<char>(c));
    while (c != EOF && c != '\n')
        c = std::getc(in);
    return word;
}

number_read read_number_or_leave(std::string* taken)
{
    number_read number = taken ? read_number(*taken) : read_number();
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
