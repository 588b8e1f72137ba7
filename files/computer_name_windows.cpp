#include "files/computer_name.h"

#include <windows.h>

std::string host_name()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size))
        return {};
    return std::string(name, size);
}

std::string machine_id()
{
    // The program needs no DLL but kernel32's and the C library's, so the
    // registry's reader is looked up where it is, not linked.
    using get_value = LONG(WINAPI*)(HKEY, LPCSTR, LPCSTR, DWORD, LPDWORD, PVOID, LPDWORD);
    HMODULE registry = LoadLibraryA("advapi32.dll");
    if (registry == nullptr)
        return {};
    const auto read = reinterpret_cast<get_value>(reinterpret_cast<void*>(GetProcAddress(registry, "RegGetValueA")));
    char id[64] = {};
    DWORD size = sizeof id - 1;
    // The 64-bit view: a 32-bit program would read another key.
    constexpr DWORD sixty_four_bit_view = 0x00010000; // RRF_SUBKEY_WOW6464KEY
    const bool found = read != nullptr
                       && read(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                               RRF_RT_REG_SZ | sixty_four_bit_view, nullptr, id, &size)
                              == ERROR_SUCCESS;
    FreeLibrary(registry);
    return found ? std::string(id) : std::string();
}
