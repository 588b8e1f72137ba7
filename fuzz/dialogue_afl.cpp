// The program for afl-fuzz, which feeds each run its standard input. Every
// run starts in the folder afl-fuzz was started in, from the same record
// file, so that no run sees what an earlier one left. The clock is fixed as
// well: the questions then stay the same from run to run, and a path that
// depends on a right answer stays reachable. The replay runs the real
// program, with the real clock, on what is kept.

#include <cstdio>
#include <ctime>

#include "fuzz/dialogue_start.h"
#include "records/record_file.h"

int sumdrill_main(int argc, char** argv);

extern "C" std::time_t time(std::time_t* when) noexcept
{
    constexpr std::time_t fixed = 1700000000;
    if (when)
        *when = fixed;
    return fixed;
}

int main(int argc, char** argv)
{
    const std::string file = starting_record_file();
    std::FILE* out = std::fopen(default_record_file, "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(default_record_file);
        return 1;
    }
    return sumdrill_main(argc, argv);
}
