#pragma once

#include <string_view>

// What the two terminal layers share of the plain mode (terminal.h): where
// the screen's cursor stands, as far as lines go, and the key wait's line.

// Notes what was written, so that a dropped decoration still ends a line.
void note_written(std::string_view text);

// Notes a line typed at a terminal, whose echo ends the line on the screen.
void note_line_typed();

// In the plain mode, says on a line of its own that a key is waited for.
void say_key_wait();
