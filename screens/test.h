#pragma once

// Runs one test of ten questions and appends the pupil's record to the
// record file; `slot` is the test's place in stu. Ends the program when
// the record file can't be opened or the input ends. CS is the test's
// given name in this system, as del, sda, sjs and stu are theirs.
void CS(int slot);
