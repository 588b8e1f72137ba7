#include "console/plain.h"

#include "console/terminal.h"
#include "console/texts.h"

namespace {

bool plain = false;
// Whether the screen's cursor is at the start of a line, in the plain mode.
bool at_line_start = true;

} // namespace

void use_plain_output()
{
    plain = true;
}

bool plain_output()
{
    return plain;
}

void note_written(std::string_view text)
{
    if (!text.empty())
        at_line_start = text.back() == '\n';
}

void note_line_typed()
{
    at_line_start = true;
}

void put_decoration(std::string_view text)
{
    if (!plain)
        put_text(text);
    else if (!at_line_start && text.find('\n') != std::string_view::npos)
        put_text("\n");
}

void say_key_wait()
{
    if (!plain)
        return;
    if (!at_line_start)
        put_text("\n");
    put_line(texts().press_a_key);
}
