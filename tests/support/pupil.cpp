#include "support/pupil.h"

#include <cstdio>
#include <cstring>

#include "support/texts.h"

namespace {

constexpr std::size_t record_length = 208;
constexpr std::size_t word_field = 100;
constexpr std::size_t number_at = 100;
constexpr std::size_t score_at = 104;
constexpr std::size_t text2_at = 108;

void put_int32(std::string& out, std::size_t at, std::int32_t value)
{
    auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>(bits >> (8 * i));
}

std::int32_t get_int32(const std::string& in, std::size_t at)
{
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

std::optional<std::string> get_word(const std::string& in, std::size_t at)
{
    std::size_t end = in.find('\0', at);
    if (end == std::string::npos || end >= at + word_field)
        return std::nullopt;
    return in.substr(at, end - at);
}

std::string with_output(const program& run, const std::string& what)
{
    constexpr std::size_t shown = 1500;
    const std::string& out = run.output();
    std::string tail = out.size() > shown ? out.substr(out.size() - shown) : out;
    return what + "\n--- end of the output so far:\n" + tail + "\n---";
}

// Answers wrong in every way a pupil can: one too many, not a number,
// negative, a number that does not fit 32 bits but ends in the answer.
std::string wrong_answer(int expected, int question, int attempt)
{
    switch ((question + attempt) % 4) {
    case 0:
        return std::to_string(expected + 1);
    case 1:
        return "x" + std::to_string(expected);
    case 2:
        return std::to_string(-expected - 1);
    default:
        return "4294967296" + std::to_string(expected);
    }
}

} // namespace

int planned_total(const pupil& who)
{
    constexpr int points[] = {10, 7, 5, 0};
    int total = 0;
    for (int wrong : who.wrong)
        total += points[wrong];
    return total;
}

stored_record record_of(const pupil& who)
{
    return {who.text1, who.number, planned_total(who), who.text2};
}

std::string describe(const stored_record& record)
{
    return "{" + record.text1 + ", " + std::to_string(record.number) + ", " + std::to_string(record.score)
           + ", " + record.text2 + "}";
}

void PrintTo(const stored_record& record, std::ostream* out)
{
    *out << describe(record);
}

std::string file_of(const std::vector<stored_record>& records)
{
    std::string file;
    for (const stored_record& record : records) {
        std::string bytes(record_length, '\xa5');
        bytes.replace(0, record.text1.size() + 1, record.text1.c_str(), record.text1.size() + 1);
        put_int32(bytes, number_at, record.number);
        put_int32(bytes, score_at, record.score);
        bytes.replace(text2_at, record.text2.size() + 1, record.text2.c_str(), record.text2.size() + 1);
        file += bytes;
    }
    return file;
}

std::optional<std::vector<stored_record>> parse_records(const std::string& file)
{
    if (file.size() % record_length != 0)
        return std::nullopt;
    std::vector<stored_record> records;
    for (std::size_t at = 0; at < file.size(); at += record_length) {
        std::optional<std::string> text1 = get_word(file, at);
        std::optional<std::string> text2 = get_word(file, at + text2_at);
        if (!text1 || !text2)
            return std::nullopt;
        records.push_back({*text1, get_int32(file, at + number_at), get_int32(file, at + score_at), *text2});
    }
    return records;
}

std::optional<std::string> take_test(program& run, const pupil& who, int last_step)
{
    run.send("2\n");
    if (last_step == 0)
        return std::nullopt;

    for (int question = 1; question <= 10; ++question) {
        const std::string header = "this is the " + std::to_string(question) + " question\n";
        if (!run.wait_for(header) || !run.wait_for("="))
            return with_output(run, "no question " + std::to_string(question));
        // Nothing after this question's header can be another such header
        // before it is answered, so the last one is this question's.
        const char* prompt = run.output().c_str() + run.output().rfind(header) + header.size();
        int first = 0, second = 0;
        char sign = 0;
        if (std::sscanf(prompt, "%d%c%d=", &first, &sign, &second) != 3 || (sign != '+' && sign != '-'))
            return with_output(run, "question " + std::to_string(question) + " can't be read");
        const int expected = sign == '+' ? first + second : first - second;

        std::string answers;
        const int wrong = who.wrong[static_cast<std::size_t>(question - 1)];
        for (int attempt = 0; attempt < wrong; ++attempt)
            answers += wrong_answer(expected, question, attempt) + "\n";
        if (wrong < 3)
            answers += std::to_string(expected) + "\n";
        run.send(answers);
        if (last_step == question)
            return std::nullopt;
    }

    const std::string total = console("总分：") + std::to_string(planned_total(who)) + "\n";
    if (!run.wait_for(console("总分：")) || !run.wait_for("\n"))
        return with_output(run, "no total");
    const std::string& out = run.output();
    if (out.compare(out.rfind(console("总分：")), total.size(), total) != 0)
        return with_output(run, "the total shown is not " + std::to_string(planned_total(who)));
    if (!run.wait_for(console("请输入学生信息！！！\n")))
        return with_output(run, "no request for the student information");
    run.send(who.text1 + " " + std::to_string(who.number) + "\n" + who.text2 + "\n");
    if (last_step == information_step)
        return std::nullopt;
    if (!run.wait_for("choose(0-4):"))
        return with_output(run, "no menu after the test");
    return std::nullopt;
}
