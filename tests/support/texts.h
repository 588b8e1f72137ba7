#pragma once

#include <string>
#include <string_view>

// Turns a text written here in UTF-8 into the bytes the program under test
// writes for it: GBK for the default build, unchanged for the UTF-8 build.
// The conversion is iconv's, so no GBK byte in the tests is typed by hand.
std::string console(std::string_view utf8);

// The screens as the program draws them through pipes (no console control).
std::string menu_screen();
std::string rules_screen();

// A text as a terminal shows it, with CR LF line ends.
std::string on_terminal(std::string_view text);
