#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The CSV of the exports as a reader gets it back.
using csv_rows = std::vector<std::vector<std::string>>;

// A strict reader of RFC 4180: every line ends in CR LF, a quoted field
// doubles its quotes, and an unquoted one holds no quote, CR or LF.
// Nothing when the text breaks a rule.
std::optional<csv_rows> read_csv(std::string_view text);

// The bytes that the Windows program wrote for output not in text mode,
// as the CSV is not, from what the driver hands on: it gives each CR LF
// as LF, and a lone LF as a mark before the LF. The native program's
// output is given back as it is.
std::string as_sent(const std::string& received);

// The byte-order mark that the Windows program starts its CSV with.
inline const std::string bom = "\xef\xbb\xbf";
