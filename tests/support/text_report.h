#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The text report in one encoding, as a person reads its lines.
struct text_report {
    std::map<std::string, std::string> figures; // "Tests" -> "10"
    std::map<std::string, std::uint64_t> ranks;
    std::vector<std::string> chart;              // the bands' lines, as they stand
    std::vector<std::vector<std::string>> table; // the students' rows, cell by cell
};

// Reads the English text report: the figures before the first heading,
// the ranks, the chart's lines and the students' rows, without the
// table's heading and the mark of a latest score below 60.
text_report read_text_report(const std::string& out);

// The lines of a text report from the one after `heading` up to the next
// part, or to the students' table; "no " and the heading when it has none.
std::string part_of(const std::string& report, const std::string& heading);
