#include "console/encoding.h"

#include <cstdlib>
#include <string>
#include <string_view>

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

#ifndef _WIN32
// The locale that names the character type, as setlocale reads the
// environment: LC_ALL, else LC_CTYPE, else LANG, the first set and not
// empty.
std::string_view ctype_locale_name()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value != '\0')
            return value;
    return {};
}

// Whether a locale's name, language_territory.codeset@modifier, gives
// UTF-8 as its codeset, written as glibc accepts it (utf8, UTF-8). A name
// that is only a codeset, as macOS sets LC_CTYPE=UTF-8, gives it too.
bool names_utf8(std::string_view locale)
{
    const std::size_t dot = locale.find('.');
    const std::size_t from = dot == std::string_view::npos ? 0 : dot + 1;
    std::string codeset;
    for (char c : locale.substr(from, locale.find('@', from) - from))
        if (c != '-')
            codeset.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return codeset == "UTF8";
}
#endif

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
    // A locale that isn't made here, as ssh passes on from another
    // machine, still says what the terminal expects when it names UTF-8.
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        chosen = names_utf8(ctype_locale_name()) ? text_encoding::utf8 : build_default;
        return;
    }
    chosen = encoding_of_codeset(nl_langinfo(CODESET), build_default);
#endif
}

text_encoding console_encoding()
{
    return chosen;
}
