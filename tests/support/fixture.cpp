/*
 * Builds the shared table of test records and the record file made from it. Each row holds what is
 * stored next to what the outputs should give back, and the file keeps the order of the table, so
 * that a row's index also finds its record.
 */
#include "support/fixture.h"

#include "support/records.h"
#include "support/texts.h"

namespace {

std::vector<fixture_record> make_fixture()
{
    const std::string w99(99, 'w');
    const std::string u99(99, 'u');
    // In the CSV, words that begin with =, +, -, @, a tab or a CR get an apostrophe in front; as
    // shown they do not. Bytes of neither encoding become U+FFFD in both, control characters only
    // as shown.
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
        // 黃 and 趙 are FC 53 and DA 77 in GBK: a trail byte that is ASCII
        // on its own.
        {"GBK trail bytes below 0x80", gbk("黃珺"), 12, 74, gbk("趙"), "黃珺", "趙", "黃珺", "趙"},
        {"DEL and a quote mark", "a\x7f" "b", 13, 81, "O'Neil", "a\x7f" "b", "O'Neil", "a\xef\xbf\xbd" "b",
         "O'Neil"},
        {"a wide name", "欧阳娜娜", 14, 65, "三班", "欧阳娜娜", "三班", "欧阳娜娜", "三班"},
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
    // The byte before the number is the last of text1. Overwriting it leaves the field without a
    // zero byte, while the words expected are still the 99 letters without the Z.
    for (std::size_t i = 0; i < fixture().size(); ++i)
        if (fixture()[i].text1_unended)
            file[i * record_length + number_at - 1] = 'Z'; // where its zero byte would be
    return file;
}
