#include "files/side_by_side.h"

#include <algorithm>
#include <thread>
#include <vector>

std::size_t cores_for_work()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

void side_by_side(std::size_t count, const std::function<void(std::size_t)>& work)
{
    std::vector<std::thread> others;
    others.reserve(count);
    for (std::size_t i = 1; i < count; ++i)
        others.emplace_back(work, i);
    if (count != 0)
        work(0);
    for (std::thread& other : others)
        other.join();
}
