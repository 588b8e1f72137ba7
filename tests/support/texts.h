#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/records.h"

// Whether the program writes its UTF-8 texts in a locale, C or C.UTF-8:
// in C.UTF-8, or in C when that is the build's default. utf8_texts() is
// for the test's locale.
bool utf8_texts_in(std::string_view locale);
bool utf8_texts();

#ifdef SUMDRILL_TEST_LOCALES
// Locales that only localedef makes, which the build of the tests makes
// where it can (tests/make_locales.cmake); the program is pointed at them
// with LOCPATH. Empty when the locale is there, else why it is not.
inline std::string missing_locale(const char* name)
{
    if (std::filesystem::exists(std::filesystem::path(SUMDRILL_TEST_LOCALES) / name / "LC_CTYPE"))
        return "";
    return std::string("the build could not make the locale ") + name + " in " + SUMDRILL_TEST_LOCALES
           + " (it needs localedef and the locale sources, Debian package locales)";
}
#endif

// Turns a text written here in UTF-8 into the bytes the program under test
// writes for it: GBK in the C locale of the default build, unchanged where
// it writes UTF-8. The conversion is iconv's, so no GBK byte in the tests
// is typed by hand.
std::string console(std::string_view utf8);

// iconv's GBK for a text written here in UTF-8.
std::string gbk(std::string_view utf8);

// The screens as the program draws them through pipes (no console control).
std::string menu_screen();
std::string rules_screen(bool in_utf8 = utf8_texts());

// What the search writes through pipes: its request for the number, its
// offer of each record with that number, its word when none is found or
// taken, and the record taken, with the cursor left at the end of its line.
std::string search_prompt();
std::string search_offer();
std::string search_not_found();
std::string search_shown(const stored_record& r);

// `text` `times` over, as a screen drawn again and again shows it.
std::string repeated(std::string_view text, std::size_t times);

// A text as a terminal shows it, with CR LF line ends.
std::string on_terminal(std::string_view text);

// The console control the program writes on a terminal: the clearing of
// the screen, and each screen's colours, background then text.
inline const std::string screen_clear = "\033[H\033[2J\033[3J";
inline const std::string menu_colour = "\033]11;rgb:80/00/00\033\\\033]10;rgb:ff/00/ff\033\\";
inline const std::string rules_colour = "\033]11;rgb:80/00/80\033\\\033]10;rgb:ff/ff/ff\033\\";
inline const std::string clearing_colour = "\033]11;rgb:00/80/80\033\\\033]10;rgb:ff/00/00\033\\";
inline const std::string test_colour = "\033]11;rgb:00/00/80\033\\\033]10;rgb:ff/ff/ff\033\\";
inline const std::string search_colour = "\033]11;rgb:00/00/80\033\\\033]10;rgb:00/ff/ff\033\\";

// The menu as a terminal shows it: its colours, the clearing, the screen.
std::string menu_on_terminal();
