#pragma once

// Empties the record file at `path`. Ends the program when the file can't be
// opened. The clearing's given name in this system.
#include <string>

void del(const std::string& path);

// In a class folder: empties this computer's record file at `path`, and
// no other computer's, and says which file it emptied.
void clear_own_file(const std::string& path);
