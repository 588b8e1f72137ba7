/*
 * Holds the screens and messages the tests expect, as the bytes the program should write. Chinese
 * texts stand here in UTF-8 and pass through one conversion, which leaves them alone or turns them
 * into GBK by the test's locale and the build's encoding. Terminal forms are made from the pipe
 * forms by adding control sequences and carriage returns.
 */
#include "support/texts.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <iconv.h>

#include "support/driver.h"

bool utf8_texts_in(std::string_view locale)
{
    // In a UTF-8 build this is true for any name, so a caller with another kind of locale must
    // rule it out first, as the key press test does.
    return locale == "C.UTF-8" || locale == "C.utf8" || std::string_view(SUMDRILL_TEST_ENCODING) == "UTF-8";
}

bool utf8_texts()
{
    return utf8_texts_in(test_locale());
}

std::string console(std::string_view utf8)
{
    return utf8_texts() ? std::string(utf8) : gbk(utf8);
}

std::string gbk(std::string_view utf8)
{
    iconv_t to_gbk = iconv_open("GBK", "UTF-8");
    if (to_gbk == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv_open: " + std::string(std::strerror(errno)));
    std::string in(utf8);
    // Room enough: a GBK character takes at most two bytes and a UTF-8 one at least one.
    std::string out(in.size() * 2 + 1, '\0');
    char* in_at = in.data();
    char* out_at = out.data();
    std::size_t in_left = in.size();
    std::size_t out_left = out.size();
    std::size_t done = iconv(to_gbk, &in_at, &in_left, &out_at, &out_left);
    // Closed before the check, so that the throw leaves no descriptor open.
    iconv_close(to_gbk);
    if (done == static_cast<std::size_t>(-1) || in_left != 0)
        throw std::runtime_error("no GBK for: " + in);
    // iconv counts out_left down as it writes. For one three-byte ideograph the buffer is 7 bytes
    // and 5 are left, so 2 are kept.
    out.resize(out.size() - out_left);
    return out;
}

std::string menu_screen()
{
    // Plain ASCII, the same bytes in GBK and UTF-8, so it needs no conversion.
    return "\n\n\n\n\n"
           "\t\t||------------------------------------||\n"
           "\t\t\t||0.exit\n"
           "\t\t\t||1.help\n"
           "\t\t\t||2.Start testing\n"
           "\t\t\t||3.Clear up data\n"
           "\t\t\t||4.Search for students information\n"
           "\t\t||------------------------------------||\n\n"
           "\t\t\tchoose(0-4):";
}

std::string rules_screen(bool in_utf8)
{
    const std::string_view rules = "\n\n\n\n"
                   "电脑随机出10道题，每题10分，程序结束时显示学生得分；\n"
                   "每道题学生有三次机会输入答案，当学生输入错误答案时，提醒学生重新输入，如果三次机会结束则输出正确答案；\n"
                   "对于每道题，学生第一次输入正确答案得10分，第二次输入正确答案得7分，第三次输入正确答案得5分，否则不得分；\n";
    return in_utf8 ? std::string(rules) : gbk(rules);
}

std::string search_prompt()
{
    return console("请输入学号：\n");
}

std::string search_offer()
{
    return console("找到该学生了，展出请按y或者Y！\n");
}

std::string search_not_found()
{
    return console("不能找到该学生！！\n");
}

std::string search_shown(const stored_record& r)
{
    // Only the heading is converted; the record's words are added byte for byte as they stand.
    return console("输出学生信息如下：\n\n") + r.text1 + "\t" + std::to_string(r.number) + "\t" + r.text2 + "\t"
           + std::to_string(r.score);
}

std::string repeated(std::string_view text, std::size_t times)
{
    std::string all;
    for (std::size_t i = 0; i < times; ++i)
        all += text;
    return all;
}

std::string menu_on_terminal()
{
    return menu_colour + screen_clear + on_terminal(menu_screen());
}

std::string on_terminal(std::string_view text)
{
    std::string shown;
    for (char c : text) {
        if (c == '\n')
            shown += '\r';
        shown += c;
    }
    return shown;
}
