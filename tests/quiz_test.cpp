#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>

#include "quiz/question.h"
#include "support/driver.h"
#include "support/texts.h"

namespace {

constexpr int question_count = 10;
constexpr int tries = 3;
constexpr int points_by_wrong_answers[tries + 1] = {10, 7, 5, 0};
constexpr std::size_t record_length = 208;

struct question {
    int first;
    char sign;
    int second;

    int answer() const { return sign == '+' ? first + second : first - second; }
    std::string prompt() const { return std::to_string(first) + sign + std::to_string(second) + "="; }
    bool operator==(const question&) const = default;
};

std::ostream& operator<<(std::ostream& out, const question& q)
{
    return out << q.prompt();
}

std::string banner()
{
    return std::string(11, '-') + console("欢迎来到测试，面对疾风吧！！") + std::string(14, '-') + "\n";
}

const std::string separator = " " + std::string(69, '-') + "\n    \n\n";

std::string request()
{
    return console("请输入学生信息！！！\n");
}

// What the pupil types for one try, given the right answer:
//   r  the right answer              w  a wrong number
//   t  text, then the right answer on the same line, which goes with it
//   s  a sign alone, then the right answer on the same line
//   h  a number beyond 32 bits       W  one that is right modulo 2^32
//   e  empty lines and blanks, then the right answer
//   p  the right answer with a plus sign and leading zeros
std::string typed(char reply, int answer)
{
    switch (reply) {
    case 'r':
        return std::to_string(answer);
    case 'w':
        return std::to_string(answer + 1);
    case 't':
        return "abc " + std::to_string(answer);
    case 's':
        return "- " + std::to_string(answer);
    case 'h':
        return "99999999999";
    case 'W':
        return std::to_string(answer + (std::int64_t{1} << 32));
    case 'e':
        return "\n \t\n  " + std::to_string(answer);
    case 'p':
        return "+00" + std::to_string(answer);
    }
    throw std::logic_error(std::string("no such reply: ") + reply);
}

bool is_right(char reply)
{
    return reply == 'r' || reply == 'e' || reply == 'p';
}

// Takes tests as a case says: reads each question from the program's
// output, answers it, and meanwhile builds the whole transcript that the
// questions asked and the answers given imply, to be compared byte for
// byte with what the program wrote. A wait that fails throws, with the
// output so far.
class pupil {
public:
    explicit pupil(program& run) : run_(run) {}

    // Waits for the menu's prompt and types a choice.
    void choose(std::string_view choice)
    {
        at_menu();
        run_.send(std::string(choice) + "\n");
    }

    void start_test()
    {
        asked_.clear();
        total_ = 0;
        at_menu();
        sent_at_ = std::time(nullptr);
        run_.send("2\n");
        expected_ += banner();
    }

    // Answers the next question with `replies`, one a try. Replies that end
    // before the question does leave it waiting at its prompt.
    void answer(std::string_view replies)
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
        int wrong = 0;
        std::size_t i = 0;
        for (;; ++i) {
            if (i > 0)
                until(q.prompt());
            expected_ += q.prompt();
            if (i == replies.size())
                return;
            run_.send(typed(replies[i], q.answer()) + "\n");
            if (is_right(replies[i])) {
                expected_ += "RIGHT" + end;
                break;
            }
            expected_ += "wroing\n";
            if (++wrong == tries) {
                expected_ += "answer:" + std::to_string(q.answer()) + end;
                break;
            }
        }
        if (i + 1 != replies.size())
            throw std::logic_error("replies after the question ended: " + std::string(replies));
        total_ += points_by_wrong_answers[wrong];
        expected_ += separator;
    }

    // Ten questions, one digit each: right at the first, second or third
    // try, or 0 for never.
    void answer_all(std::string_view plan)
    {
        if (plan.size() != question_count)
            throw std::logic_error("a plan needs ten questions: " + std::string(plan));
        for (char digit : plan)
            answer(digit == '0' ? std::string(tries, 'w') : std::string(static_cast<std::size_t>(digit - '1'), 'w') + "r");
    }

    // Waits for the end block and its request for the student information.
    void see_total(std::string_view rank)
    {
        expected_ += console("总分：") + std::to_string(total_) + "\n" + "\n\n" + console("总分\n") + std::string(rank)
                     + "\n\n" + request();
        until(request());
    }

    void type(std::string_view text) { run_.send(text); }
    void expect(std::string_view text) { expected_ += text; }

    void take_test(std::string_view plan, std::string_view rank, std::string_view information)
    {
        start_test();
        answer_all(plan);
        see_total(rank);
        type(information);
        expect("\n");
    }

    exit_result quit()
    {
        choose("0");
        run_.close_input();
        return run_.wait_exit(20s);
    }

    int total() const { return total_; }
    const std::vector<question>& asked() const { return asked_; }
    const std::string& expected() const { return expected_; }

    // The second in which the last test took its seed, when the clock read
    // before its choice was typed and after its first question came agree.
    std::optional<std::time_t> seed_second() const
    {
        if (sent_at_ != first_seen_at_)
            return std::nullopt;
        return sent_at_;
    }

private:
    void at_menu()
    {
        until("choose(0-4):");
        expected_ += menu_screen();
    }

    // Returns what the program wrote from the last wait up to `text`.
    std::string until(std::string_view text)
    {
        if (!run_.wait_for(text, 20s))
            throw std::runtime_error("never saw \"" + std::string(text) + "\"; the output:\n" + run_.output());
        const std::size_t found = run_.output().find(text, at_);
        std::string before = run_.output().substr(at_, found - at_);
        at_ = found + text.size();
        return before;
    }

    static question parse(const std::string& prompt)
    {
        question q{};
        int used = 0;
        if (std::sscanf(prompt.c_str(), "%d%c%d%n", &q.first, &q.sign, &q.second, &used) != 3
            || used != static_cast<int>(prompt.size()) || (q.sign != '+' && q.sign != '-'))
            throw std::runtime_error("not a question: \"" + prompt + "\"");
        return q;
    }

    program& run_;
    std::size_t at_ = 0;
    std::string expected_;
    std::vector<question> asked_;
    int total_ = 0;
    std::time_t sent_at_ = 0;
    std::time_t first_seen_at_ = -1;
};

std::string le32(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((bits >> (8 * i)) & 0xff);
    return bytes;
}

std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    for (unsigned char byte : bytes) {
        if (!shown.empty())
            shown += ' ';
        shown += digits[byte >> 4];
        shown += digits[byte & 15];
    }
    return shown;
}

struct fields {
    std::string text1;
    std::int32_t number;
    std::int32_t score;
    std::string text2;
};

// A record as another program might have left it, for a file that already
// holds records.
std::string record_of(const fields& f)
{
    std::string bytes(record_length, '\0');
    bytes.replace(0, f.text1.size(), f.text1);
    bytes.replace(100, 4, le32(f.number));
    bytes.replace(104, 4, le32(f.score));
    bytes.replace(108, f.text2.size(), f.text2);
    return bytes;
}

// Each word with its zero byte where the layout puts it, and the numbers
// little-endian; the bytes after a word's zero byte mean nothing.
void expect_record(const std::string& file, std::size_t index, const fields& f)
{
    SCOPED_TRACE(testing::Message() << "record " << index << " of " << file.size() / record_length);
    ASSERT_GE(file.size(), (index + 1) * record_length);
    const std::string_view record = std::string_view(file).substr(index * record_length, record_length);
    EXPECT_EQ(record.substr(0, f.text1.size() + 1), f.text1 + '\0');
    EXPECT_EQ(hex(record.substr(100, 4)), hex(le32(f.number)));
    EXPECT_EQ(hex(record.substr(104, 4)), hex(le32(f.score)));
    EXPECT_EQ(record.substr(108, f.text2.size() + 1), f.text2 + '\0');
}

bool exited_cleanly(const exit_result& result)
{
    return result.exited && result.code == 0;
}

struct scoring {
    const char* name;
    const char* plan; // a digit a question, as pupil::answer_all takes
    int total;
    const char* rank;
};

void PrintTo(const scoring& c, std::ostream* out)
{
    *out << c.name;
}

const scoring scorings[] = {
    {"all_right_first_try", "1111111111", 100, "SMART"},
    {"all_wrong", "0000000000", 0, "TRY AGAIN"},
    {"total_90", "1110111111", 90, "SMART"},
    {"total_89", "1211131121", 89, "GOOD"},
    {"total_80", "3131311311", 80, "GOOD"},
    {"total_79", "2212212122", 79, "OK"},
    {"total_70", "2222222222", 70, "OK"},
    {"total_69", "2202122212", 69, "PASS"},
    {"total_60", "3313333133", 60, "PASS"},
    {"total_59", "2022220221", 59, "TRY AGAIN"},
};

class scored_test : public testing::TestWithParam<scoring> {};

TEST_P(scored_test, transcript_and_record_are_exact)
{
    const scoring& c = GetParam();
    scratch_dir folder;
    program run(folder.path());
    pupil p(run);
    p.take_test(c.plan, c.rank, "Li 300 Wei\n");
    ASSERT_EQ(p.total(), c.total) << "the case's plan does not make its total";
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    EXPECT_EQ(run.errors(), "");
    const std::string file = folder.read("date.txt");
    EXPECT_EQ(file.size(), record_length);
    expect_record(file, 0, {"Li", 300, c.total, "Wei"});
}

INSTANTIATE_TEST_SUITE_P(totals, scored_test, testing::ValuesIn(scorings),
                         [](const testing::TestParamInfo<scoring>& info) { return info.param.name; });

// An answer that is not a 32-bit number is a wrong try like any other: it
// is never compared as if it were a number, and it never loops.
TEST(answers, that_are_not_numbers_are_wrong_tries)
{
    scratch_dir folder;
    program run(folder.path());
    pupil p(run);
    p.start_test();
    for (const char* replies : {"tr", "sr", "hr", "Wr", "e", "p", "ttt", "hwW", "thr", "r"})
        p.answer(replies);
    EXPECT_EQ(p.total(), 4 * 7 + 10 + 10 + 0 + 0 + 5 + 10);
    p.see_total("PASS");
    p.type("Li 300 Wei\n");
    p.expect("\n");
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    expect_record(folder.read("date.txt"), 0, {"Li", 300, 63, "Wei"});
}

TEST(record, is_appended_whole_after_each_test)
{
    scratch_dir folder;
    const std::string earlier = record_of({"Old", 1, 50, "Rec"});
    folder.write("date.txt", earlier);
    program run(folder.path());
    pupil p(run);

    p.take_test("1211131121", "GOOD", "Li 300 Wei\n");
    p.start_test(); // the menu is back, so the first test's record is in
    EXPECT_EQ(std::filesystem::file_size(folder / "date.txt"), 2 * record_length);
    p.answer_all("0000000000");
    p.see_total("TRY AGAIN");
    p.type(std::string(99, 'x') + " -2 Min\n");
    p.expect("\n");
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    const std::string file = folder.read("date.txt");
    ASSERT_EQ(file.size(), 3 * record_length);
    EXPECT_EQ(file.substr(0, record_length), earlier);
    expect_record(file, 1, {"Li", 300, 89, "Wei"});
    expect_record(file, 2, {std::string(99, 'x'), -2, 0, "Min"});
    EXPECT_EQ(hex(file.substr(record_length + 100, 8)), "2c 01 00 00 59 00 00 00");
    EXPECT_EQ(hex(file.substr(2 * record_length + 99, 1)), "00");
    EXPECT_EQ(hex(file.substr(2 * record_length + 100, 8)), "fe ff ff ff 00 00 00 00");
}

TEST(record, third_test_after_a_clearing_is_the_only_record)
{
    scratch_dir folder;
    program run(folder.path());
    pupil p(run);
    p.take_test("1111111111", "SMART", "A 1 a\n");
    p.take_test("0000000000", "TRY AGAIN", "B 2 b\n");
    p.choose("3");
    p.take_test("1211131121", "GOOD", "Chen 3 C\n");
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    const std::string file = folder.read("date.txt");
    EXPECT_EQ(file.size(), record_length);
    expect_record(file, 0, {"Chen", 3, 89, "C"});
}

// The record table has ten slots; the tests after the tenth must still
// append their own records, and under the sanitizers any write past the
// table shows.
TEST(record, tests_beyond_the_tenth_append_their_own_records)
{
    constexpr int tests = 12;
    scratch_dir folder;
    program run(folder.path());
    pupil p(run);
    const std::size_t kinds = std::size(scorings);
    for (int i = 0; i < tests; ++i) {
        const scoring& c = scorings[static_cast<std::size_t>(i) % kinds];
        p.take_test(c.plan, c.rank, "pupil" + std::to_string(i) + " " + std::to_string(1000 + i) + " t" + std::to_string(i) + "\n");
    }
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    const std::string file = folder.read("date.txt");
    ASSERT_EQ(file.size(), tests * record_length);
    for (int i = 0; i < tests; ++i) {
        const scoring& c = scorings[static_cast<std::size_t>(i) % kinds];
        expect_record(file, static_cast<std::size_t>(i),
                      {"pupil" + std::to_string(i), 1000 + i, c.total, "t" + std::to_string(i)});
    }
}

// The program seeds its generator with the clock, in whole seconds, when a
// test starts, so that moment is unseen. Reading the clock here just
// before the choice is typed and again once the first question has come
// brackets it: only when both readings of both tests show the same second
// is it sure that the two tests had one seed. Any other attempt proves
// nothing and is run again; two quick tests nearly always share a second,
// so a few attempts suffice even on a busy machine.
TEST(seed, two_tests_in_the_same_second_ask_the_same_questions)
{
    constexpr int attempts = 30;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        scratch_dir folder;
        program run(folder.path());
        pupil p(run);
        p.take_test("1111111111", "SMART", "A 1 a\n");
        const std::vector<question> first = p.asked();
        const std::optional<std::time_t> first_second = p.seed_second();
        p.take_test("2222222222", "OK", "B 2 b\n");
        const std::optional<std::time_t> second_second = p.seed_second();
        const exit_result ended = p.quit();
        EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
        EXPECT_EQ(run.output(), p.expected());
        if (!first_second || first_second != second_second)
            continue;

        EXPECT_EQ(p.asked(), first);
        // And they are the generator's questions for that second, which
        // are this runtime's; the Windows runtime's generator is another.
        if (!native_program())
            return;
        std::srand(static_cast<unsigned>(*first_second));
        for (const question& asked : first) {
            int a, b, operator_code;
            sjs(a, b, operator_code);
            EXPECT_EQ(asked, (question{a, operator_code == 0 ? '+' : '-', b}));
        }
        return;
    }
    FAIL() << "no two tests started within one second in " << attempts << " attempts";
}

TEST(record_file, that_cannot_be_opened_ends_the_program_before_the_banner)
{
    scratch_dir folder;
    std::filesystem::create_directory(folder / "date.txt");
    transcript run = run_piped(folder.path(), "2\n1\n0\n");
    EXPECT_TRUE(exited_cleanly(run.exit)) << describe(run.exit);
    EXPECT_EQ(run.out, menu_screen() + console("can not open！\n"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "date.txt"));
}

// A record the file can't take is reported, and the file keeps only whole
// records: the part of the record that did go in is taken back.
TEST(record_file, record_that_cannot_be_written_is_reported)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    const std::string earlier = record_of({"Old", 1, 50, "Rec"});
    folder.write("date.txt", earlier);
    launch_options limited;
    limited.before_exec = [] {
        const rlim_t limit = record_length + 92;
        rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        std::signal(SIGXFSZ, SIG_IGN);
    };
    program run(folder.path(), limited);
    pupil p(run);
    p.start_test();
    p.answer_all("1111111111");
    p.see_total("SMART");
    p.type("Li 300 Wei\n");
    p.expect(console("can not write！\n") + "\n");
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    EXPECT_EQ(folder.read("date.txt"), earlier);
}

struct unfinished {
    const char* name;
    int answered;              // questions answered right at once
    const char* open_replies;  // then the next question's tries, if it comes
    const char* information;   // or, after all ten, what is typed at the request
    int refusals;              // of that information
};

void PrintTo(const unfinished& c, std::ostream* out)
{
    *out << c.name;
}

class end_of_input : public testing::TestWithParam<unfinished> {};

// A test without its student information is unfinished: when the input
// ends anywhere in it, the program ends with status 0 and adds no record,
// though the file was made at the start.
TEST_P(end_of_input, ends_the_program_and_adds_no_record)
{
    const unfinished& c = GetParam();
    scratch_dir folder;
    program run(folder.path());
    pupil p(run);
    p.start_test();
    for (int i = 0; i < c.answered; ++i)
        p.answer("r");
    if (c.open_replies) {
        p.answer(c.open_replies);
    } else {
        p.see_total("SMART");
        p.type(c.information);
        for (int i = 0; i < c.refusals; ++i)
            p.expect(request());
    }
    run.close_input();
    const exit_result ended = run.wait_exit(20s);

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    EXPECT_EQ(run.errors(), "");
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / "date.txt"));
    EXPECT_EQ(std::filesystem::file_size(folder / "date.txt"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    anywhere, end_of_input,
    testing::Values(unfinished{"at_the_first_question", 0, "", nullptr, 0},
                    unfinished{"after_a_wrong_try", 3, "w", nullptr, 0},
                    unfinished{"after_text_for_an_answer", 5, "t", nullptr, 0},
                    unfinished{"before_the_last_try_of_the_last_question", 9, "ww", nullptr, 0},
                    unfinished{"at_the_request", 10, nullptr, "", 0},
                    unfinished{"after_the_first_item", 10, nullptr, "Li", 0},
                    unfinished{"after_two_items", 10, nullptr, "Li 300\n", 0},
                    unfinished{"after_a_refused_line", 10, nullptr, "Li 99999999999 Wei\n", 1}),
    [](const testing::TestParamInfo<unfinished>& info) { return info.param.name; });

struct information {
    const char* name;
    std::string typed;
    int refusals; // times the request is printed again
    fields stored;
};

void PrintTo(const information& c, std::ostream* out)
{
    *out << c.name;
}

class student_information : public testing::TestWithParam<information> {};

// Only whole, right information goes into the file: a word too long for
// the record, or a number that is no 32-bit number, has the request
// printed again and all three items read anew.
TEST_P(student_information, is_stored_only_when_it_fits)
{
    const information& c = GetParam();
    scratch_dir folder;
    program run(folder.path());
    pupil p(run);
    p.start_test();
    p.answer_all("1111111111");
    p.see_total("SMART");
    p.type(c.typed);
    for (int i = 0; i < c.refusals; ++i)
        p.expect(request());
    p.expect("\n");
    const exit_result ended = p.quit();

    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    EXPECT_EQ(run.output(), p.expected());
    const std::string file = folder.read("date.txt");
    EXPECT_EQ(file.size(), record_length);
    expect_record(file, 0, c.stored);
}

const std::string a99(99, 'a');
const std::string b99(99, 'b');
const std::string a100(100, 'a');
// Bytes as a GBK console delivers them, stored as they came.
const std::string gbk_name = "\xc0\xee";
const std::string gbk_class = "\xb6\xfe\xb0\xe0";

INSTANTIATE_TEST_SUITE_P(
    typed, student_information,
    testing::Values(
        information{"words_of_99_bytes_fit", a99 + " 7 " + b99 + "\n", 0, {a99, 7, 100, b99}},
        information{"items_on_lines_of_their_own", "\nLi\n300\n\tWei\n", 0, {"Li", 300, 100, "Wei"}},
        information{"cr_lf_line_ends", "Li\r\n300\r\nWei\r\n", 0, {"Li", 300, 100, "Wei"}},
        // 10 is the line feed byte, which a text stream would write as two.
        information{"number_10", "Li 10 Wei\n", 0, {"Li", 10, 100, "Wei"}},
        information{"bytes_kept_as_typed", gbk_name + " 12 " + gbk_class + "\n", 0, {gbk_name, 12, 100, gbk_class}},
        information{"first_word_of_100_bytes", a100 + " 5 x\nLi 300 Wei\n", 1, {"Li", 300, 100, "Wei"}},
        information{"last_word_of_100_bytes", "Li 5 " + a100 + "b\nLi 300 Wei\n", 1, {"Li", 300, 100, "Wei"}},
        information{"number_beyond_32_bits", "Li 99999999999 Wei\nZhang -2 Min\n", 1, {"Zhang", -2, 100, "Min"}},
        information{"smallest_number_but_not_one_past_the_largest", "Li 2147483648 Wei\nLi -2147483648 Wei\n", 1,
                    {"Li", INT32_MIN, 100, "Wei"}},
        information{"number_that_is_a_word", "Li Wei 5\nLi 5 Wei\n", 1, {"Li", 5, 100, "Wei"}},
        // The refused line goes, but not the line before it, which was
        // already read.
        information{"refused_item_on_a_later_line", "Li\n99999999999 Wei\nA 1 B\n", 1, {"A", 1, 100, "B"}},
        information{"every_refused_line_asks_again", a100 + " 1 b\nc 99999999999 d\ne f g\nLi 300 Wei\n", 3,
                    {"Li", 300, 100, "Wei"}}),
    [](const testing::TestParamInfo<information>& info) { return info.param.name; });

TEST(test_screen, is_coloured_then_cleared_on_a_terminal)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    program run(folder.path(), link_kind::terminal);
    ASSERT_TRUE(run.wait_for("choose(0-4):")) << run.output();
    run.send("2\n");
    std::string start = banner();
    start.insert(start.size() - 1, "\r");
    EXPECT_TRUE(run.wait_for("\033]11;rgb:00/00/80\033\\\033]10;rgb:ff/ff/ff\033\\\033[H\033[2J\033[3J" + start))
        << run.output();
    EXPECT_TRUE(run.wait_for("this is the 1 question\r\n")) << run.output();
}

} // namespace
