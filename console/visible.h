#pragma once

#include <string>
#include <string_view>

#include "console/charset.h"

// A file name or a word as the program's own messages and the text report
// show it: what a file holds is data, so no byte of it may act on the
// terminal. Each control byte (00-1F, 7F), each C1 control of UTF-8
// (U+0080-U+009F) and each byte that starts no whole character of the
// encoding is written as \xHH; whole characters are kept as they are.
std::string visible(std::string_view text, text_encoding encoding);

// The same in the console's encoding (encoding.h).
std::string visible(std::string_view text);
