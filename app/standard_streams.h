#pragma once

// Opens the null device on each of standard input, output and error that
// the program was started without, so that no file it opens later can
// take one's place and have the screen's text written into it.
void open_missing_standard_streams();

// True when standard output was one of those: what is written there then
// reaches nobody, which the menu may bear but an output command may not.
bool started_without_output();

// However the program ends (from main or by exit), when any of its output
// could not be written, it says so in one line on standard error and ends
// with exit status 1 instead.
void check_output_at_exit();
