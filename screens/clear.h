#pragma once

// Empties the record file. Ends the program when the file can't be opened.
void del();
