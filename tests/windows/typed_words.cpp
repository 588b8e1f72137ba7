// The program itself, started in this console, typed at as a pupil types
// (key events of characters, as a console makes them of what is typed in
// any input method), in each code page: the word must reach the record
// file in the words' encoding, never as '?', and the search must show it.
#include "windows/check.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

INPUT_RECORD key_event(wchar_t character, bool down)
{
    INPUT_RECORD event{};
    event.EventType = KEY_EVENT;
    event.Event.KeyEvent.bKeyDown = down;
    event.Event.KeyEvent.wRepeatCount = 1;
    if (character == L'\r')
        event.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    else if (character < 0x80)
        event.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(VkKeyScanW(character) & 0xff);
    event.Event.KeyEvent.uChar.UnicodeChar = character;
    return event;
}

void type(const std::wstring& keys)
{
    for (wchar_t key : keys) {
        INPUT_RECORD both[2] = {key_event(key, true), key_event(key, false)};
        DWORD done;
        WriteConsoleInputW(keyboard, both, 2, &done);
    }
}

// The row of the screen buffer on which the search shows the record:
// the word, its number, the second word and the score 0, parted by tabs.
bool search_shows(const std::wstring& first, const std::wstring& second)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        DWORD got = 0;
        ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &got);
        const std::wstring shown = row.substr(0, row.find_last_not_of(L' ') + 1);
        const std::size_t number = shown.find(L"4711");
        if (shown.starts_with(first) && number != std::wstring::npos && shown.find(second, number) != std::wstring::npos
            && shown.size() > 2 && shown.back() == L'0' && (shown.end()[-2] == L' ' || shown.end()[-2] == L'\t'))
            return true;
    }
    return false;
}

std::filesystem::path program_beside_this_one()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).replace_filename(L"sumdrill.exe");
}

std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct typed_page {
    UINT code_page;
    const char* stored1; // 王芳 and 三班 as the record must keep them
    const char* stored2;
};

void type_in(const typed_page& page)
{
    const std::string on = "typed in code page " + std::to_string(page.code_page);
    if (!SetConsoleCP(page.code_page) || !SetConsoleOutputCP(page.code_page)) {
        std::fprintf(report, "not checked: the console would not take %u\n", page.code_page);
        return;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("sumdrill-typed-" + std::to_string(page.code_page));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    FlushConsoleInputBuffer(keyboard);
    // The menu's 2, thirty wrong tries (no answer is 99), the student
    // information, a key, and the search for 4711, taken with y.
    std::wstring keys = L"2\r";
    for (int i = 0; i < 30; ++i)
        keys += L"99\r";
    type(keys + L"\x738b\x82b3 4711 \x4e09\x73ed\rx4\r4711\ry\r");

    std::wstring command = L"\"" + program_beside_this_one().wstring() + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &start, &process)) {
        check(false, on + ": sumdrill.exe starts");
        return;
    }
    bool shown = false;
    for (auto waited = 0ms; !shown && waited < 30s; waited += 50ms) {
        std::this_thread::sleep_for(50ms);
        shown = search_shows(L"\x738b\x82b3", L"\x4e09\x73ed");
    }
    check(shown, on + ": the search shows the words typed");
    type(L"x0\r");
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    const std::string records = file_bytes(folder / "date.txt");
    const std::string first = records.size() == 208 ? records.substr(0, records.find('\0')) : "";
    const std::string second = records.size() == 208 ? records.substr(108, records.find('\0', 108) - 108) : "";
    check(first == page.stored1 && second == page.stored2,
          on + ": the record keeps the words as " + (page.code_page == 65001 ? "UTF-8" : "GBK") + " ("
              + std::to_string(records.size()) + " bytes; first word " + std::to_string(first.size()) + " bytes"
              + (first.find('?') != std::string::npos ? ", with '?'" : "") + ")");
    std::filesystem::remove_all(folder);
}

} // namespace

void typed_words()
{
    const UINT input_found = GetConsoleCP();
    const UINT output_found = GetConsoleOutputCP();
    const typed_page pages[] = {
        {437, "\xcd\xf5\xb7\xbc", "\xc8\xfd\xb0\xe0"},
        {936, "\xcd\xf5\xb7\xbc", "\xc8\xfd\xb0\xe0"},
        {65001, "\xe7\x8e\x8b\xe8\x8a\xb3", "\xe4\xb8\x89\xe7\x8f\xad"},
    };
    for (const typed_page& page : pages)
        type_in(page);
    SetConsoleCP(input_found);
    SetConsoleOutputCP(output_found);
}
