#pragma once

#include "console/charset.h"

// The encoding of the console's texts, chosen once at start: the
// program's own Chinese texts are written in it, keys are read in it, and
// reports show words in it.

// Chooses the encoding from the locale's character type (LC_ALL,
// LC_CTYPE, LANG), or on Windows from the console's output code page
// (65001 UTF-8, 54936 GB18030, any other GBK). A locale that can't be
// set is UTF-8 when its name gives that codeset (zh_CN.UTF-8,
// en_US.utf8); anything else gives the build's default. Numbers,
// messages and the rest stay as in the C locale. Call it once, before the
// first text.
void choose_console_encoding();

// The encoding chosen; the build's default before the choice.
text_encoding console_encoding();

// The texts for a locale's codeset name (nl_langinfo(CODESET)), in any
// case: UTF-8, GB18030, or GBK for GBK and GB2312; `otherwise` for any
// other.
text_encoding encoding_of_codeset(const char* codeset, text_encoding otherwise);
