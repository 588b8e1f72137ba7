#include "reports/labels.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace {

struct both {
    label which;
    std::string_view english;
    std::string_view chinese;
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
    {label::first_word, "first word", "第一个词"},
    {label::second_word, "second word", "第二个词"},
    {label::below_pass, "* latest score below 60", "* 最近一次成绩低于60分"},
    {label::warnings, "Warnings", "注意"},
    {label::several_words, "Student number {} has more than one first word: {}",
     "学号 {} 有不止一个第一个词：{}"},
    {label::word_one_test, "{} (1 test)", "{}（1 次测试）"},
    {label::word_tests, "{} ({} tests)", "{}（{} 次测试）"},
    {label::old_file, "{} looks like a file of the old text-mode program: {} records hold the bytes 0D 0A and {} "
                      "scores are outside 0-100",
     "{} 像是旧版程序以文本方式写的文件：{} 条记录含有字节 0D 0A，{} 个成绩超出0-100"},
    {label::old_file_tail, ", and its last {} bytes are less than a record", "，最后 {} 个字节不足一条记录"},
    {label::old_file_import, ". To read it right, import it first: {}", "。请先导入再看：{}"},
    {label::colon, ": ", "："},
    {label::list_separator, ", ", "，"},
};

constexpr bool in_order()
{
    for (std::size_t i = 0; i < std::size(labels); ++i)
        if (labels[i].which != static_cast<label>(i))
            return false;
    return true;
}
static_assert(in_order() && std::size(labels) == static_cast<std::size_t>(label::list_separator) + 1);

} // namespace

language language_of_messages()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return std::string_view(value).starts_with("zh") ? language::chinese : language::english;
    }
    return language::english;
}

std::string text_of(label which, language in, std::initializer_list<std::string_view> values)
{
    const both& entry = labels[static_cast<std::size_t>(which)];
    const std::string_view text = in == language::chinese ? entry.chinese : entry.english;
    std::string filled;
    const std::string_view* value = values.begin();
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "{}") == 0 && value != values.end()) {
            filled += *value++;
            ++at;
        } else {
            filled += text[at];
        }
    }
    return filled;
}
