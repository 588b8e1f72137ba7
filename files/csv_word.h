#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A word as a CSV field (RFC 4180), as the export and the history write it.

// Spreadsheet programs read a cell that starts with =, +, -, @, a tab or
// a carriage return as a formula, some after blanks; a leading quote makes
// it text (OWASP's advice against CSV injection).
bool looks_like_formula(std::string_view word);

// Appends the UTF-8 word as a field: in quotes, with its quotes doubled,
// when it holds a comma, a quote or a line break, and after a leading
// quote when it looks like a formula.
void append_csv_word(std::string& out, std::string_view utf8);

// A field read back as the word it was before append_csv_word guarded it.
std::string_view unguarded(std::string_view field);

// The fields of one line of CSV (RFC 4180, but for a quoted line break);
// nothing when a quote is left open.
std::optional<std::vector<std::string>> csv_fields(std::string_view line);
