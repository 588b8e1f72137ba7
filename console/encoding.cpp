#include "console/encoding.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <clocale>
#include <langinfo.h>
#endif

namespace {

#ifndef SUMDRILL_DEFAULT_UTF8
#define SUMDRILL_DEFAULT_UTF8 0
#endif
constexpr text_encoding build_default = SUMDRILL_DEFAULT_UTF8 ? text_encoding::utf8 : text_encoding::gbk;

text_encoding chosen = build_default;

} // namespace

text_encoding encoding_of_codeset(const char* codeset, text_encoding otherwise)
{
    std::string name;
    for (const char* c = codeset; *c != '\0'; ++c)
        name.push_back(*c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c);
    if (name == "UTF-8")
        return text_encoding::utf8;
    if (name == "GB18030")
        return text_encoding::gb18030;
    if (name == "GBK" || name == "GB2312")
        return text_encoding::gbk;
    return otherwise;
}

void choose_console_encoding()
{
#ifdef _WIN32
    // The console's code page is left as it is found; only the texts follow it.
    const UINT page = GetConsoleOutputCP();
    chosen = page == utf8_code_page      ? text_encoding::utf8
             : page == gb18030_code_page ? text_encoding::gb18030
                                         : text_encoding::gbk;
#else
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        chosen = build_default;
        return;
    }
    chosen = encoding_of_codeset(nl_langinfo(CODESET), build_default);
#endif
}

text_encoding console_encoding()
{
    return chosen;
}
