// Checks the Windows terminal layer against a console: what the colours
// and the clearing leave in the screen buffer, and which keys the key wait
// takes. The test programs see the Windows program only through pipes,
// where the layer does nothing, so this runs on its own, in a console
// (under wine: in a pseudo-terminal, which wine makes a console of).
// Writes what it checked to the file named by its argument; exits with 1
// when a check failed.
#include <conio.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/encoding.h"
#include "console/terminal.h"
#include "console/texts.h"
#include "windows/check.h"

std::FILE* report = stderr;
HANDLE screen;
HANDLE keyboard;

namespace {

int failures = 0;

} // namespace

void check(bool ok, const std::string& what)
{
    std::fprintf(report, "%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    failures += !ok;
}

namespace {

std::string hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

HANDLE open_console(const char* name)
{
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

CONSOLE_SCREEN_BUFFER_INFO screen_info()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    return info;
}

DWORD cells()
{
    const CONSOLE_SCREEN_BUFFER_INFO info = screen_info();
    return static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
}

std::vector<WORD> attributes()
{
    std::vector<WORD> all(cells());
    DWORD got = 0;
    ReadConsoleOutputAttribute(screen, all.data(), static_cast<DWORD>(all.size()), COORD{0, 0}, &got);
    all.resize(got);
    return all;
}

std::string characters()
{
    std::string all(cells(), '\0');
    DWORD got = 0;
    ReadConsoleOutputCharacterA(screen, all.data(), static_cast<DWORD>(all.size()), COORD{0, 0}, &got);
    all.resize(got);
    return all;
}

// Every cell has the attribute, and text written from now on gets it.
void expect_colour(WORD attribute, const std::string& what)
{
    const std::vector<WORD> all = attributes();
    std::size_t other = 0;
    for (WORD cell : all)
        other += cell != attribute;
    check(!all.empty() && all.size() == cells() && other == 0,
          what + ": all " + std::to_string(all.size()) + " cells " + hex(attribute) + " (" + std::to_string(other)
              + " not)");
    check(screen_info().wAttributes == attribute,
          what + ": text attribute " + hex(screen_info().wAttributes) + ", wanted " + hex(attribute));
}

void put(const char* text)
{
    DWORD done;
    WriteConsoleA(screen, text, static_cast<DWORD>(std::string(text).size()), &done, nullptr);
}

INPUT_RECORD key_event(WORD key, char ascii, DWORD state, bool down)
{
    INPUT_RECORD event{};
    event.EventType = KEY_EVENT;
    event.Event.KeyEvent.bKeyDown = down;
    event.Event.KeyEvent.wRepeatCount = 1;
    event.Event.KeyEvent.wVirtualKeyCode = key;
    event.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
    event.Event.KeyEvent.uChar.AsciiChar = ascii;
    event.Event.KeyEvent.dwControlKeyState = state;
    return event;
}

// Types a key press and release.
void press(WORD key, char ascii = 0, DWORD state = 0)
{
    INPUT_RECORD both[2] = {key_event(key, ascii, state, true), key_event(key, ascii, state, false)};
    DWORD done;
    WriteConsoleInputA(keyboard, both, 2, &done);
}

// The code of the next key typed, or -1 when none is waiting.
int next_key()
{
    return _kbhit() ? _getch() : -1;
}

void colours_and_clearing()
{
    put("some text\r\nand more");
    set_colour(menu_colours);
    expect_colour(0x4d, "colour 4d");
    check(characters().substr(0, 9) == "some text", "colour 4d keeps the text");

    clear_screen();
    const std::string text = characters();
    check(!text.empty() && text.find_first_not_of(' ') == std::string::npos, "clear: every cell a space");
    expect_colour(0x4d, "clear keeps colour 4d");
    const COORD cursor = screen_info().dwCursorPosition;
    check(cursor.X == 0 && cursor.Y == 0,
          "clear: cursor at " + std::to_string(cursor.X) + "," + std::to_string(cursor.Y));

    put("menu");
    set_colour(rules_colours);
    expect_colour(0x5f, "colour 5f over 4d");
    set_colour(search_colours);
    expect_colour(0x1b, "colour 1b");
    check(characters().substr(0, 4) == "menu", "colour 1b keeps the text");

    _putenv("NO_COLOR=1");
    set_colour(menu_colours);
    expect_colour(0x1b, "NO_COLOR: colour 4d does nothing");
    _putenv("NO_COLOR=");
    set_colour(menu_colours);
    expect_colour(0x4d, "NO_COLOR empty: colour 4d");

    reset_colours();
    expect_colour(0x07, "--reset-colors: the usual 07");
    check(characters().substr(0, 4) == "menu", "--reset-colors keeps the text");
}

void key_wait()
{
    struct {
        const char* name;
        WORD key;
        char ascii;
        DWORD state;
    } keys[] = {
        // Function keys, which Windows sends as 0 and a code, wine's
        // _getch does not report at all, so here they can't be checked.
        {"a letter", 'K', 'k', 0},
        {"an arrow (0xE0 and a code)", VK_UP, 0, ENHANCED_KEY},
        {"Enter", VK_RETURN, '\r', 0},
    };
    for (const auto& key : keys) {
        FlushConsoleInputBuffer(keyboard);
        press(key.key, key.ascii, key.state);
        press('X', 'x');
        wait_for_key();
        const int next = next_key();
        check(next == 'x', std::string("key wait takes ") + key.name + " whole, and only it (next: "
                               + std::to_string(next) + ")");
    }
}

// Standard output or input redirected: the layer must leave the console
// alone.
void redirected()
{
    const HANDLE nowhere = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    set_colour(test_colours);
    put("kept");

    SetStdHandle(STD_OUTPUT_HANDLE, nowhere);
    set_colour(clearing_colours);
    clear_screen();
    SetStdHandle(STD_OUTPUT_HANDLE, screen);
    expect_colour(0x1f, "output redirected: colour 3c does nothing");
    check(characters().find("kept") != std::string::npos, "output redirected: clear does nothing");

    FlushConsoleInputBuffer(keyboard);
    press('Q', 'q');
    SetStdHandle(STD_INPUT_HANDLE, nowhere);
    wait_for_key();
    SetStdHandle(STD_INPUT_HANDLE, keyboard);
    check(next_key() == 'q', "input redirected: the key wait returns at once and takes nothing");
    CloseHandle(nowhere);
}

// The texts follow the console's output code page, which the program reads
// and leaves as it is, and are written as the characters they stand for:
// read back from the console's cells, they are those characters in every
// code page.
void texts_by_code_page()
{
    const UINT found = GetConsoleOutputCP();
    const struct {
        UINT code_page;
        text_encoding encoding;
        const char* name;
    } pages[] = {{936, text_encoding::gbk, "GBK"},
                 {65001, text_encoding::utf8, "UTF-8"},
                 {54936, text_encoding::gb18030, "GBK (GB18030's own)"},
                 {437, text_encoding::gbk, "GBK"}};
    for (const auto& page : pages) {
        const std::string on = "code page " + std::to_string(page.code_page);
        if (!SetConsoleOutputCP(page.code_page) || GetConsoleOutputCP() != page.code_page) {
            std::fprintf(report, "not checked: the console would not take %s\n", on.c_str());
            continue;
        }
        choose_console_encoding();
        check(console_encoding() == page.encoding, on + ": the " + page.name + " texts");
        check(GetConsoleOutputCP() == page.code_page, on + ": the code page is left as it was");

        set_colour(menu_colours);
        clear_screen();
        // As the search shows a heading and a record: a text, then a word
        // typed in this console (电脑 in its encoding) among numbers.
        put_line(texts().rank_heading);
        const char* word = page.encoding == text_encoding::utf8 ? "\xE7\x94\xB5\xE8\x84\x91" : "\xB5\xE7\xC4\xD4";
        put_text(std::string(word) + "\t4711");
        wchar_t shown[3] = {};
        DWORD got = 0;
        ReadConsoleOutputCharacterW(screen, shown, 2, COORD{0, 0}, &got);
        check(got == 2 && shown[0] == 0x603B && shown[1] == 0x5206,
              on + ": the heading shows as its two characters (" + hex(shown[0]) + " " + hex(shown[1]) + ")");
        wchar_t line[2] = {};
        ReadConsoleOutputCharacterW(screen, line, 2, COORD{0, 1}, &got);
        check(got == 2 && line[0] == 0x7535 && line[1] == 0x8111,
              on + ": the word shows as its two characters (" + hex(line[0]) + " " + hex(line[1]) + ")");
    }
    SetConsoleOutputCP(found);
}

// A GBK character is two codes of _getch, both of the one key press.
void character_key()
{
    const UINT found = GetConsoleOutputCP();
    if (!SetConsoleOutputCP(936)) {
        std::fprintf(report, "not checked: a GBK key, as the console would not take code page 936\n");
        return;
    }
    choose_console_encoding();
    FlushConsoleInputBuffer(keyboard);
    // 好 in GBK, a byte a key event, as a console of code page 936 types it.
    press(0, static_cast<char>(0xBA));
    press(0, static_cast<char>(0xC3));
    press('X', 'x');
    wait_for_key();
    const int next = next_key();
    check(next == 'x', "key wait takes a GBK character whole, and only it (next: " + std::to_string(next) + ")");
    SetConsoleOutputCP(found);
    choose_console_encoding();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && !(report = std::fopen(argv[1], "w"))) {
        std::perror(argv[1]);
        return 2;
    }
    screen = open_console("CONOUT$");
    keyboard = open_console("CONIN$");
    DWORD mode;
    if (!GetConsoleMode(screen, &mode) || !GetConsoleMode(keyboard, &mode)) {
        std::fprintf(report, "FAILED: no console to check against\n");
        return 1;
    }
    SetStdHandle(STD_OUTPUT_HANDLE, screen);
    SetStdHandle(STD_INPUT_HANDLE, keyboard);

    colours_and_clearing();
    key_wait();
    redirected();
    texts_by_code_page();
    character_key();
    typed_words();
    std::fprintf(report, "%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
