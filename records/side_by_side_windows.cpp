/*
 * Runs numbered pieces of work at once on Windows threads, with piece 0 on the caller's own
 * thread, and returns when all are done.
 */
#include "records/side_by_side.h"

#include <algorithm>
#include <vector>

#include <windows.h>

namespace {

struct piece {
    const std::function<void(std::size_t)>* work;
    std::size_t index;
};

DWORD WINAPI run_piece(void* given)
{
    const piece* each = static_cast<const piece*>(given);
    (*each->work)(each->index);
    return 0;
}

} // namespace

std::size_t cores_for_work()
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return std::clamp<std::size_t>(system.dwNumberOfProcessors, 1, 4);
}

// A piece whose thread can't be made runs on the caller's thread.
void side_by_side(std::size_t count, const std::function<void(std::size_t)>& work)
{
    // Sized once, as each thread keeps a pointer to its element, which growth would move.
    std::vector<piece> pieces(count);
    std::vector<HANDLE> threads;
    for (std::size_t i = 1; i < count; ++i) {
        pieces[i] = {&work, i};
        HANDLE thread = CreateThread(nullptr, 0, run_piece, &pieces[i], 0, nullptr);
        if (thread)
            threads.push_back(thread);
        else
            work(i);
    }
    if (count != 0)
        work(0);
    // The threads use pieces and work, so neither may go away before the last wait ends.
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}
