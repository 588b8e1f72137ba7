/*
 * Turns a label, a language and some values into the UTF-8 words that a report shows. It rests on
 * one constexpr table indexed by the enum's value, so the table and the enum in the header have to
 * change together; a static_assert stops the build when they part. text_of and count_of pick a
 * template through words_of, then filled puts the values in its places. language_of_messages works
 * out a language from the environment, but nothing here stores it, so callers pass it with each
 * text they ask for.
 */
#include "reports/labels.h"

#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// The views point at string literals, so a row owns nothing and the table can be constexpr. Both
// languages must take the values in the same order, as filled knows them only by position.
struct both {
    label which;
    std::string_view english;
    std::string_view chinese;
    // Left out, it is empty, and words_of falls back to `english`. Chinese has no such field: one
    // form serves both one and many.
    std::string_view english_one = {}; // a count's singular, where it has one
};

// Every label, in the order of the enum (checked below).
constexpr both labels[] = {
    {label::class_report, "Class report", "班级成绩报告"},
    {label::record_file, "Record file", "记录文件"},
    {label::all_files, "All files", "全部文件"},
    {label::no_tests, "No tests in the file.", "文件中没有测试。"},
    {label::tests, "Tests", "测试次数"},
    {label::students, "Students", "学生人数"},
    {label::lowest_score, "Lowest score", "最低分"},
    {label::median_score, "Median score", "中位数"},
    {label::mean_score, "Mean score", "平均分"},
    {label::highest_score, "Highest score", "最高分"},
    {label::outside, "Scores outside 0-100", "超出0-100的成绩"},
    {label::outside_left_out, " (left out of the figures, ranks and chart)", "（不计入统计、等级和图表）"},
    {label::ranks, "Ranks", "等级"},
    {label::scores, "Scores", "成绩分布"},
    {label::band_of_all, "{} of {}", "{} 次，共 {} 次"},
    {label::students_heading, "Students", "学生"},
    {label::chart_title, "Tests by band of scores", "各分数段的测试次数"},
    {label::number, "number", "学号"},
    {label::tests_column, "tests", "次数"},
    {label::best, "best", "最高"},
    {label::latest, "latest", "最近"},
    {label::mean, "mean", "平均"},
    {label::rank, "rank", "等级"},
    {label::file, "file", "文件"},
    {label::first_word, "first word", "姓名"},
    {label::second_word, "second word", "班级"},
    {label::below_pass, "* latest score below 60", "* 最近一次成绩低于60分"},
    {label::mark_column, "Mark", "标记"},
    {label::below_pass_words, "latest score below 60", "最近一次成绩低于60分"},
    {label::warnings, "Warnings", "注意"},
    {label::several_words, "Student number {} has more than one first word: {}", "学号 {} 有不止一个姓名：{}"},
    {label::word_one_test, "{} (1 test)", "{}（1 次测试）"},
    {label::word_tests, "{} ({} tests)", "{}（{} 次测试）"},
    {label::old_file, "{} looks like a file of the old text-mode program: {} and {}", "{} 像是旧版程序以文本方式写的文件：{}，{}"},
    {label::old_file_records, "{} records hold the bytes 0D 0A", "{} 条记录含有字节 0D 0A", "{} record holds the bytes 0D 0A"},
    {label::old_file_scores, "{} scores are outside 0-100", "{} 个成绩超出0-100", "{} score is outside 0-100"},
    {label::old_file_tail, ", and its last {} bytes are less than a record", "，最后 {} 个字节不足一条记录",
     ", and its last {} byte is less than a record"},
    {label::old_file_import, ". To read it right, import it first: {}", "。请先导入再看：{}"},
    {label::colon, ": ", "："},
    {label::list_separator, ", ", "，"},
    {label::history_file, "History file", "历史文件"},
    {label::no_history_tests, "No tests in the history.", "历史中没有测试。"},
    {label::progress, "Progress", "进步情况"},
    {label::most_missed, "Most missed", "最常答错的题"},
    {label::needs_help, "Needs help", "需要帮助"},
    {label::by_week, "By week", "每周成绩"},
    {label::first_score, "first score", "首次成绩"},
    {label::latest_score, "latest score", "最近成绩"},
    {label::change, "change", "变化"},
    {label::first_day, "first", "首次日期"},
    {label::latest_day, "latest", "最近日期"},
    {label::fact, "fact", "题目"},
    {label::asked, "asked", "出题次数"},
    {label::missed, "missed", "答错比例"},
    {label::mean_seconds, "mean seconds", "平均秒数"},
    {label::reason, "reason", "原因"},
    {label::week, "week", "周"},
    {label::mean_score_column, "mean score", "平均分"},
    {label::none_missed, "None: every fact asked was right at the first try.", "无：每道题第一次都答对了。"},
    {label::none, "None.", "无。"},
    {label::week_chart, "Mean score by week", "每周平均分"},
    {label::reason_below_pass, "latest score {}, below {}", "最近成绩 {}，低于 {} 分"},
    {label::reason_below_best, "latest score {} below the best, {}", "最近成绩比最高成绩低 {} 分（最高 {}）"},
    {label::reason_no_test, "no test for {} days", "{} 天没有测试", "no test for {} day"},
    {label::reason_separator, "; ", "；"},
    {label::made_at, "Made {}", "生成于 {}"},
    {label::tests_on, "; tests on {}", "；测试日期 {}"},
    {label::tests_from, "; tests from {} to {}", "；测试日期 {} 至 {}"},
    {label::score_axis, "mean score", "平均分"},
    {label::history_files, "History files", "历史文件"},
    {label::class_list, "Class list", "班级名单"},
    {label::class_list_name, "name", "名单姓名"},
    {label::class_list_class, "class", "名单班级"},
    {label::class_list_note, "note", "说明"},
    {label::no_test_yet, "no test yet", "还没有测试"},
    {label::not_on_the_list, "not on the list; typed {} {}", "不在名单上；输入的是 {} {}"},
    {label::typed_instead, "typed {}", "输入的是 {}"},
    {label::mastery, "Mastery", "掌握情况"},
    {label::mastered, "mastered", "已掌握"},
    {label::fluent, "fluent", "熟练"},
    {label::learning, "learning", "学习中"},
    {label::kind_addition, "addition without carrying", "不进位加法"},
    {label::kind_carrying, "addition with carrying", "进位加法"},
    {label::kind_subtraction, "subtraction without borrowing", "不退位减法"},
    {label::kind_borrowing, "subtraction with borrowing", "退位减法"},
    {label::kind_cells, "Each kind (no carry, carry, no borrow, borrow): the share right at once and the median seconds.", "每类题（不进位加法、进位加法、不退位减法、退位减法）：一次答对的比例和秒数的中位数。"},
    {label::kind, "kind", "题型"},
    {label::answers, "answers", "作答次数"},
    {label::right_at_once, "right at once", "一次答对"},
    {label::median_seconds, "median seconds", "秒数中位数"},
    {label::missed_kinds, "By kind:", "按题型："},
    {label::missed_facts, "Facts with at least 3 answers that the most pupils have not mastered:", "至少答过 3 次、未掌握的学生最多的题："},
    {label::place, "place", "名次"},
    {label::not_mastered_by, "not mastered by", "未掌握人数"},
    {label::more_tied, "and {} more with as many", "另有 {} 道题人数相同"},
    {label::no_missed_facts, "None.", "无。"},
    {label::practice, "Practice", "练习"},
    {label::practices, "practices", "练习次数"},
    {label::questions, "questions", "题数"},
    {label::before_practice, "tests before", "练习前测试"},
    {label::after_practice, "tests after", "练习后测试"},
    {label::practice_cells, "Tests on the facts each pupil practised: the share right at once before and after their first practice of each.", "学生练习过的题在测试中一次答对的比例：每道题第一次练习之前和之后。"},
    {label::no_practice, "None.", "无。"},
    {label::reason_kind, "{}: {} of {} right at once", "{}：一次答对 {} 次，共 {} 次"},
    {label::reason_slow, "median {} s a question, twice the class's {} s or more", "每题秒数中位数 {} 秒，是全班（{} 秒）的两倍或以上"},
    {label::fact_map, "Facts of the class", "全班的题目掌握图"},
    {label::fact_map_note, "One square a fact, the first number down and the second across; the figure in it is its band in the key, of the share of the class who have mastered it.", "每格一道题：第一个数向下，第二个数向右；格中的数字是图例中的档次，即已掌握该题的学生占全班的比例。"},
    {label::addition_map, "Addition", "加法"},
    {label::subtraction_map, "Subtraction", "减法"},
    {label::cell_title, "{}: {} of {} mastered, {} answers", "{}：{} 人已掌握（共 {} 人），作答 {} 次"},
    {label::not_answered, "not answered", "无人作答"},
    {label::legend, "Key", "图例"},
    {label::student_page, "Student {}", "学生 {}"},
    {label::scores_over_time, "Scores over time", "历次测试成绩"},
    {label::student_map, "Facts of the student", "该学生的题目掌握图"},
    {label::student_map_note, "One square a fact, the first number down and the second across; the letter in it is the fact's state.", "每格一道题：第一个数向下，第二个数向右；格中的字是掌握情况。"},
    {label::new_fact, "new", "未做过"},
    {label::speed, "Speed", "速度"},
    {label::speed_line, "Median seconds a question: {}; the class's: {}.", "每题秒数中位数：{}；全班：{}。"},
    {label::no_such_student, "No rows of student number {} in the history.", "历史中没有学号 {} 的记录。"},
    {label::short_addition, "no carry", "不进位加"},
    {label::short_carrying, "carry", "进位加"},
    {label::short_subtraction, "no borrow", "不退位减"},
    {label::short_borrowing, "borrow", "退位减"},
    {label::letter_learning, "L", "学"},
    {label::letter_fluent, "F", "熟"},
    {label::letter_mastered, "M", "掌"},
    {label::cell_title_one, "{}: {} of {} mastered, {} answer", "{}：{} 人已掌握（共 {} 人），作答 {} 次"},
    {label::map_facts, "{} facts", "{} 道题", "{} fact"},
};

// Runs in the compiler. Row i must hold the label whose value is i, because words_of uses that
// value as the index; two rows swapped would otherwise show each other's words without any error.
constexpr bool in_order()
{
    for (std::size_t i = 0; i < std::size(labels); ++i)
        if (labels[i].which != static_cast<label>(i))
            return false;
    return true;
}
// The order would still hold with the last rows missing, so the size is checked against the last
// enumerator too. A label added at the end of the enum has to replace map_facts here, or the check
// no longer covers the whole enum.
static_assert(in_order() && std::size(labels) == static_cast<std::size_t>(label::map_facts) + 1);

} // namespace

language language_of_messages()
{
    // LC_ALL overrides the others, as in POSIX: with LC_ALL=en_US.UTF-8 and LANG=zh_CN.UTF-8 the
    // answer is English.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable passes the turn on, so an empty LC_ALL with LANG=zh_TW gives Chinese.
        // The first one with a value settles it, even if that is "C" or "fr_FR", which means
        // English.
        if (value != nullptr && *value != '\0')
            return std::string_view(value).starts_with("zh") ? language::chinese : language::english;
    }
    return language::english;
}

namespace {

// Replaces each "{}" with the next value: "{} of {}" with 3 and 10 becomes "3 of 10". Going byte
// by byte suits the Chinese text too, as no byte of a multi-byte UTF-8 character equals an ASCII
// brace. Values without a place are dropped.
std::string filled(std::string_view text, std::span<const std::string_view> values)
{
    std::string out;
    auto value = values.begin();
    for (std::size_t at = 0; at < text.size(); ++at) {
        // At the last byte compare sees a single character, which can't equal "{}", so nothing is
        // read past the end. Once the values run out, a "{}" left over is copied as it stands.
        if (text.compare(at, 2, "{}") == 0 && value != values.end()) {
            // The value isn't scanned again, so a name that itself contains "{}" takes nothing
            // from the places after it.
            out += *value++;
            ++at;
        } else {
            out += text[at];
        }
    }
    return out;
}

// The result views a literal, so it stays valid for the whole run. `one` matters only in English,
// and there only for a row with a singular.
std::string_view words_of(label which, language in, bool one)
{
    const both& entry = labels[static_cast<std::size_t>(which)];
    if (in == language::chinese)
        return entry.chinese;
    return one && !entry.english_one.empty() ? entry.english_one : entry.english;
}

} // namespace

// Asks for the plural even where the row has a singular; a count that can be one belongs in
// count_of. The result owns its characters, so the values may be temporaries of the call.
std::string text_of(label which, language in, std::initializer_list<std::string_view> values)
{
    return filled(words_of(which, in, false), values);
}

// For old_file_records in English, 1 gives "1 record holds the bytes 0D 0A", while 0 takes the
// plural, "0 records hold".
std::string count_of(label which, language in, std::uint64_t count, std::initializer_list<std::string_view> values)
{
    const std::string number = std::to_string(count);
    // `all` holds views, so `number` has to be a named string that lives until filled returns; the
    // view of a temporary would dangle.
    std::vector<std::string_view> all{number};
    all.insert(all.end(), values.begin(), values.end());
    return filled(words_of(which, in, count == 1), all);
}

// Counts the table's rows; the static_assert makes that the number of enumerators, so 0 up to one
// less can be cast to a label.
std::size_t label_count()
{
    return std::size(labels);
}
