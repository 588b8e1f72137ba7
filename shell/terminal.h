#pragma once

// The console control that every screen uses. Each does nothing at all
// when standard output (for the key wait: standard input) is not a
// terminal, so a scripted run sees only the screens' own text.
// terminal.cpp does it with escape sequences and terminal settings,
// terminal_windows.cpp with the Windows console's own calls.

// Empties the window and puts the cursor at its top left.
void clear_screen();

// Sets the colours of the whole window, text already on it included, from
// a code of two hexadecimal digits: background, then text, in the
// 16-colour console palette. The pair stays in force after the program.
void set_colour(const char* code);

// Waits for one key press and throws it away, without echo and without
// touching what standard input has buffered. Returns at once when there is
// no terminal to wait on, or when the program is not in its foreground.
void wait_for_key();
