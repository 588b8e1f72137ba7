#pragma once

#include <cstdio>
#include <string_view>

// The console control that every screen uses. Each does nothing at all
// when standard output (for the key wait: standard input) is not a
// terminal, so a scripted run sees only the screens' own text.
// terminal.cpp does it with escape sequences and key_press.cpp with the
// terminal settings of the key wait,
// terminal_windows.cpp with the Windows console's own calls.

// The 16 colours of the console palette, numbered as the console numbers
// them (the hexadecimal digits of its colour codes).
enum class console_colour : unsigned char {
    black,
    blue,
    green,
    aqua,
    red,
    purple,
    yellow,
    white,
    gray,
    light_blue,
    light_green,
    light_aqua,
    light_red,
    light_purple,
    light_yellow,
    bright_white,
};

struct colour_pair {
    console_colour background;
    console_colour text;
};

// Each screen's colours, as the console's colour codes 4d, 5f, 1f, 3c, 1b.
inline constexpr colour_pair menu_colours{console_colour::red, console_colour::light_purple};
inline constexpr colour_pair rules_colours{console_colour::purple, console_colour::bright_white};
inline constexpr colour_pair test_colours{console_colour::blue, console_colour::bright_white};
inline constexpr colour_pair clearing_colours{console_colour::aqua, console_colour::light_red};
inline constexpr colour_pair search_colours{console_colour::blue, console_colour::light_aqua};

// The mode for pupils who listen to the screen or read it in braille,
// chosen once at start: nothing clears, colours or moves the cursor, the
// screens' decoration is left out (a line end it held stays, where the
// line has text), and each key wait says so on a line before it waits.
void use_plain_output();
bool plain_output();

// Writes a screen's decoration: rules, frames, indents and blank lines,
// which the plain mode leaves out.
void put_decoration(std::string_view text);

// Empties the window and puts the cursor at its top left.
void clear_screen();

// Sets the colours of the whole window, text already on it included. The
// pair stays in force after the program. Each terminal is given what it
// can show, decided once from TERM and NO_COLOR (on Windows NO_COLOR
// alone): nothing on a dumb one or with NO_COLOR (a dumb one is not
// cleared either), the Linux console its default SGR colours, GNU screen
// the colours passed through to the terminal it runs in.
void set_colour(colour_pair colours);

// Sets the colours as set_colour does, for a screen that is not cleared
// after: what is on the window stays, in the new colours. The Linux
// console can't recolour what it has shown, so there the window is
// cleared in them, the one way it shows a whole screen in one pair.
void recolour_screen(colour_pair colours);

// Gives the terminal its own colours back, in place of those that the
// program's screens left: the default colours of an OSC terminal, or of
// the terminal that GNU screen runs in; the Linux console's own pair, its
// window cleared; on Windows the usual grey on black. Nothing on a dumb
// terminal. NO_COLOR does not stop it, as it takes colours away.
void reset_colours();

// Write a text of the console's encoding (a screen's Chinese text, the
// words of a record, a report) as puts and fputs do. To a Windows
// console window it goes as the characters it stands for, so that it
// reads right in every code page; to anything else as its bytes.
void put_line(const char* text);
void put_text(std::string_view text);

// Shows everything written so far, before the program waits for a line
// of typed input.
void flush_before_input();

// The next byte typed at `in`, or EOF, as std::getc gives it, and the last
// one taken given back, as std::ungetc. From a Windows console window
// what is typed is read as characters, a line at a time, and comes as
// bytes of the console's encoding, so that no character the code page
// lacks becomes '?'; from anything else, the bytes as they come.
int take_typed_byte(std::FILE* in);
void give_back_typed_byte(int byte, std::FILE* in);

// Waits for one key press and throws it away (in the plain mode after a
// line that says so, also when there is nothing to wait on), without echo and without
// touching what standard input has buffered. Returns at once when there is
// no terminal to wait on, or when the program is not in its foreground.
void wait_for_key();

// The width in columns of the terminal that standard output writes to, or
// 0 when it is not a terminal.
int output_columns();
