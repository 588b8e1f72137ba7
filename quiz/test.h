#pragma once

// Runs one test of ten questions and appends the pupil's record to the
// record file; `slot` is the test's place in stu. Ends the program when
// the record file can't be opened or the input ends.
void CS(int slot);

// Prints the total's rank word under its heading, with no newline after it.
void show_rank(int total);
