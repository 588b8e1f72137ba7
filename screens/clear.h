#pragma once

// Empties the record file. Ends the program when the file can't be
// opened. The clearing's given name in this system.
void del();
