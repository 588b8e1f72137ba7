#include "console/texts.h"

#include "console/encoding.h"

namespace {

constexpr console_texts utf8_texts{
#include "console/texts.inc"
};

// Made at build time from texts.inc (see cmake/gbk_texts.cmake).
constexpr console_texts gbk_texts{
#include "texts_gbk.inc"
};

} // namespace

const console_texts& texts()
{
    // GB18030's two-byte characters are GBK's, and the texts need no more.
    return console_encoding() == text_encoding::utf8 ? utf8_texts : gbk_texts;
}
