#include "support/fixture.h"

#include <algorithm>
#include <map>

#include "support/records.h"
#include "support/texts.h"

namespace {

std::vector<fixture_record> make_fixture()
{
    const std::string w99(99, 'w');
    const std::string u99(99, 'u');
    return {
        {"an earlier test of 300", "before", 300, 60, "first", "before", "first", "before", "first"},
        {"GBK words", gbk("张三"), -2, 59, gbk("一班"), "张三", "一班", "张三", "一班"},
        {"UTF-8 words", "李四", 0, 89, "二班", "李四", "二班", "李四", "二班"},
        {"a formula and a comma", "=SUM(A1)", 300, 90, "a,b", "'=SUM(A1)", "a,b", "=SUM(A1)", "a,b"},
        {"markup and quotes", "<b>", 2147483647, 100, "say\"hi\"", "<b>", "say\"hi\"", "<b>", "say\"hi\""},
        {"99 bytes and an entity", w99, 7, 0, "&amp;", w99, "&amp;", w99, "&amp;"},
        {"no zero byte, a score past 100", u99, 8, 101, "<script>", u99, "<script>", u99, "<script>", true},
        {"plus and at", "+1", 9, 60, "@home", "'+1", "'@home", "+1", "@home"},
        {"minus and a tab, 10 and 26", "-5", 10, 26, "\tx", "'-5", "'\tx", "-5", "\xef\xbf\xbdx"},
        {"bytes of neither, a CR", "a\xff" + gbk("王"), 11, 75, "\rcr", "a\xef\xbf\xbd王", "'\rcr",
         "a\xef\xbf\xbd王", "\xef\xbf\xbd" "cr"},
    };
}

} // namespace

const std::vector<fixture_record>& fixture()
{
    static const std::vector<fixture_record> records = make_fixture();
    return records;
}

std::string fixture_file()
{
    std::vector<stored_record> stored;
    for (const fixture_record& r : fixture())
        stored.push_back({r.text1, r.number, r.score, r.text2});
    std::string file = file_of(stored);
    for (std::size_t i = 0; i < fixture().size(); ++i)
        if (fixture()[i].text1_unended)
            file[i * record_length + number_at - 1] = 'Z'; // where its zero byte would be
    return file;
}

expected_report expect_report(const std::vector<fixture_record>& records)
{
    expected_report report;
    report.ranks.assign(std::size(rank_rules), 0);
    report.bands.assign(11, 0);
    std::map<std::int32_t, expected_student> students;
    std::map<std::int32_t, std::int64_t> totals;
    for (const fixture_record& r : records) {
        ++report.tests;
        if (r.score < 0 || r.score > 100) {
            ++report.outside;
        } else {
            report.scores.push_back(r.score);
            for (std::size_t i = 0; i < std::size(rank_rules); ++i)
                if (r.score >= rank_rules[i].lowest) {
                    ++report.ranks[i];
                    break;
                }
            ++report.bands[static_cast<std::size_t>(r.score / 10)];
        }
        expected_student& s = students[r.number];
        s.best = s.tests == 0 ? r.score : std::max(s.best, r.score);
        s.number = r.number;
        ++s.tests;
        s.latest = r.score;
        totals[r.number] += r.score;
        s.mean = static_cast<double>(totals[r.number]) / static_cast<double>(s.tests);
        s.shown1 = r.shown1;
        s.shown2 = r.shown2;
    }
    std::sort(report.scores.begin(), report.scores.end());
    const std::size_t n = report.scores.size();
    if (n != 0) {
        report.median = n % 2 ? report.scores[n / 2] : (report.scores[n / 2 - 1] + report.scores[n / 2]) / 2.0;
        double sum = 0;
        for (int score : report.scores)
            sum += score;
        report.mean = sum / static_cast<double>(n);
    }
    for (auto& [number, s] : students)
        report.students.push_back(s);
    return report;
}
