#include "console/terminal.h"

#include <cstdio>
#include <string>

#include <conio.h>
#include <windows.h>

#include "console/encoding.h"

namespace {

// The console that standard output writes to, or nullptr when it is a
// file or a pipe.
HANDLE output_console()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode))
        return nullptr;
    return out;
}

bool input_is_console()
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    return in != nullptr && in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode);
}

// The whole screen buffer, not just the window: what has scrolled out of
// sight is cleared and coloured too.
DWORD cell_count(const CONSOLE_SCREEN_BUFFER_INFO& screen)
{
    return static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
}

} // namespace

void clear_screen()
{
    std::fflush(stdout);
    HANDLE out = output_console();
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!out || !GetConsoleScreenBufferInfo(out, &screen))
        return;
    const COORD top_left{0, 0};
    DWORD done;
    FillConsoleOutputCharacterA(out, ' ', cell_count(screen), top_left, &done);
    FillConsoleOutputAttribute(out, screen.wAttributes, cell_count(screen), top_left, &done);
    SetConsoleCursorPosition(out, top_left);
}

void set_colour(colour_pair colours)
{
    std::fflush(stdout);
    HANDLE out = output_console();
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!out || !GetConsoleScreenBufferInfo(out, &screen))
        return;
    const WORD attribute = static_cast<WORD>(static_cast<unsigned>(colours.background) << 4 | static_cast<unsigned>(colours.text));
    DWORD done;
    FillConsoleOutputAttribute(out, attribute, cell_count(screen), COORD{0, 0}, &done);
    SetConsoleTextAttribute(out, attribute);
}

void wait_for_key()
{
    std::fflush(stdout);
    if (!input_is_console())
        return;
    // Arrows and function keys come as two codes, the first 0 or 0xE0;
    // both belong to the one key press. A character of more than one
    // byte comes a byte at a time, all of it at once.
    int key = _getch();
    if (key == 0 || key == 0xE0) {
        _getch();
        return;
    }
    std::string character(1, static_cast<char>(key));
    while (bytes_to_come(console_encoding(), character) > 0 && _kbhit())
        character += static_cast<char>(_getch());
}

int output_columns()
{
    HANDLE out = output_console();
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!out || !GetConsoleScreenBufferInfo(out, &screen))
        return 0;
    return screen.srWindow.Right - screen.srWindow.Left + 1;
}
