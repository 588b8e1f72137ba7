#pragma once

// Empties the record file at `path`. Ends the program when the file can't be
// opened. The clearing's given name in this system.
#include <string>

void del(const std::string& path);
