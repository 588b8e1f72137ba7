#pragma once

// Writes every whole record of the record file, oldest first, to standard
// output as CSV for a spreadsheet, and returns the exit status: 1 when the
// file could not be read, 0 otherwise.
int export_records();
