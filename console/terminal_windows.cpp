#include "console/terminal.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <conio.h>
#include <windows.h>

#include "console/encoding.h"
#include "console/plain.h"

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

bool no_color()
{
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && value[0] != '\0';
}

// The whole screen buffer and what is written after, in one attribute.
void colour_console(HANDLE out, const CONSOLE_SCREEN_BUFFER_INFO& screen, WORD attribute)
{
    DWORD done;
    FillConsoleOutputAttribute(out, attribute, cell_count(screen), COORD{0, 0}, &done);
    SetConsoleTextAttribute(out, attribute);
}

// The console's colours are a byte: background in the high digit.
WORD attribute_of(colour_pair colours)
{
    return static_cast<WORD>(static_cast<unsigned>(colours.background) << 4 | static_cast<unsigned>(colours.text));
}

// What is typed at the console window: its lines, read as characters and
// held as bytes of the console's encoding until the readers take them.
struct typed_lines {
    std::string bytes;
    std::size_t next = 0;
    bool ended = false; // Ctrl+Z, as the runtime's text mode reads it, or a read that failed
};

typed_lines typed;

std::string in_code_page(UINT page, const std::wstring& wide)
{
    const int size = static_cast<int>(wide.size());
    std::string bytes(static_cast<std::size_t>(std::max(WideCharToMultiByte(page, 0, wide.data(), size, nullptr, 0, nullptr, nullptr), 0)), '\0');
    WideCharToMultiByte(page, 0, wide.data(), size, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
    return bytes;
}

// GBK lacks many characters that a console of another code page types;
// GB18030, whose two-byte characters are GBK's, has every one. A system
// without its tables (wine's) gets GBK's.
std::string as_typed_words(const std::wstring& wide)
{
    if (console_encoding() == text_encoding::utf8)
        return in_code_page(utf8_code_page, wide);
    std::string bytes = in_code_page(gb18030_code_page, wide);
    return bytes.empty() ? in_code_page(gbk_code_page, wide) : bytes;
}

// Reads one whole line, as the runtime's text mode gives it: CR LF as LF,
// and nothing from a Ctrl+Z on.
void read_typed_line()
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line;
    do {
        wchar_t piece[256];
        DWORD got = 0;
        if (!ReadConsoleW(in, piece, static_cast<DWORD>(std::size(piece)), &got, nullptr) || got == 0) {
            typed.ended = true;
            break;
        }
        line.append(piece, got);
    } while (line.back() != L'\n' && line.find(L'\x1a') == std::wstring::npos);
    if (const std::size_t stop = line.find(L'\x1a'); stop != std::wstring::npos) {
        line.erase(stop);
        typed.ended = true;
    }
    for (std::size_t at = line.find(L"\r\n"); at != std::wstring::npos; at = line.find(L"\r\n", at))
        line.erase(at, 1);
    typed.bytes = as_typed_words(line);
    typed.next = 0;
}

} // namespace

void clear_screen()
{
    std::fflush(stdout);
    HANDLE out = output_console();
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (plain_output()) {
        put_decoration("\n"); // a new screen starts a new line
        return;
    }
    if ( !out || !GetConsoleScreenBufferInfo(out, &screen))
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
    if (plain_output() || !out || no_color() || !GetConsoleScreenBufferInfo(out, &screen))
        return;
    colour_console(out, screen, attribute_of(colours));
}

void recolour_screen(colour_pair colours)
{
    set_colour(colours);
}

void reset_colours()
{
    std::fflush(stdout);
    HANDLE out = output_console();
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!out || !GetConsoleScreenBufferInfo(out, &screen))
        return;
    // The colours the console had before the program are not known; these
    // are the usual ones, as the command interpreter's color 07 sets them.
    colour_console(out, screen, attribute_of({console_colour::black, console_colour::white}));
}

void put_line(const char* text)
{
    if (!output_console()) {
        std::puts(text);
        note_written("\n");
        return;
    }
    put_text(text);
    put_text("\n");
}

void put_text(std::string_view text)
{
    note_written(text);
    HANDLE out = output_console();
    if (!out) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    // The console would read the bytes in its own code page, and wine's
    // one by one, so the program turns them into characters itself.
    std::fflush(stdout);
    const UINT page = code_page_of(console_encoding());
    const int size = static_cast<int>(text.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(page, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    // In pieces that the console takes whole, never between the two
    // halves of a surrogate pair.
    constexpr std::size_t piece = 8192;
    for (std::size_t at = 0; at < wide.size();) {
        std::size_t length = std::min(piece, wide.size() - at);
        if (at + length < wide.size() && wide[at + length - 1] >= 0xd800 && wide[at + length - 1] <= 0xdbff)
            --length;
        DWORD done;
        if (!WriteConsoleW(out, wide.data() + at, static_cast<DWORD>(length), &done, nullptr))
            return;
        at += length;
    }
}

void flush_before_input()
{
    std::fflush(stdout);
    if (plain_output() && input_is_console())
        note_line_typed();
}

int take_typed_byte(std::FILE* in)
{
    if (in != stdin || !input_is_console())
        return std::getc(in);
    if (typed.next == typed.bytes.size() && !typed.ended)
        read_typed_line();
    if (typed.next == typed.bytes.size())
        return EOF;
    return static_cast<unsigned char>(typed.bytes[typed.next++]);
}

void give_back_typed_byte(int byte, std::FILE* in)
{
    if (in != stdin || !input_is_console())
        std::ungetc(byte, in);
    else if (byte != EOF && typed.next > 0)
        --typed.next;
}

void wait_for_key()
{
    say_key_wait();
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
