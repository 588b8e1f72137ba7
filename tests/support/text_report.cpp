/*
 * Reads the text report back into figures, ranks, chart lines and table rows. One pass over the
 * lines remembers the latest heading, and that heading decides how each following line is split. A
 * separate search cuts one part out of the report as plain text, for tests that compare it whole.
 */
#include "support/text_report.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

namespace {

std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Puts one line of a part into the report; `section` is its heading.
void read_line(text_report& report, const std::string& section, const std::string& line)
{
    std::vector<std::string> words = words_of(line);
    if (section.empty()) {
        // Split at the first colon and space: "Tests: 10" gives "Tests" the value "10". Lines
        // without one are passed over.
        if (auto colon = line.find(": "); colon != std::string::npos)
            report.figures[line.substr(0, colon)] = line.substr(colon + 2);
    } else if (section == "Ranks:" && words.size() >= 2) {
        // The last word is the count and all before it the rank's name, so a name may hold spaces:
        // "very good 3" gives "very good" the value 3.
        std::string word = words[0];
        for (std::size_t i = 1; i + 1 < words.size(); ++i)
            word += " " + words[i];
        report.ranks[word] = std::stoull(words.back());
    } else if (section == "Scores:") {
        report.chart.push_back(line);
    } else if (section == "Students:") {
        if (words[0] == "*") // the mark of a latest score below 60
            words.erase(words.begin());
        report.table.push_back(words);
    }
}

} // namespace

text_report read_text_report(const std::string& out)
{
    text_report report;
    std::istringstream in(out);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        // A blank line ends only the table. The new section name matches no case in read_line, so
        // lines after the table are ignored until another heading comes.
        if (line.empty()) {
            if (section == "Students:")
                section = "after the table";
            continue;
        }
        if (line.back() == ':') {
            section = line;
            // The table's heading, on one line or two, ends with the line
            // that names its first column.
            if (section == "Students:")
                for (std::string head; std::getline(in, head);) {
                    const std::vector<std::string> words = words_of(head);
                    if (words.empty() || words[0] == "number" || words[0] == "file")
                        break;
                }
            continue;
        }
        read_line(report, section, line);
    }
    return report;
}

std::string part_of(const std::string& report, const std::string& heading)
{
    // The line ends on both sides make the heading match a whole line only, and never the report's
    // first.
    const std::size_t start = report.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return "no " + heading;
    // Skips the heading and both line ends: for "Ranks:", 6 + 2 = 8 characters past start.
    const std::size_t from = start + heading.size() + 2;
    std::size_t to = report.size();
    // All three are tried and the nearest wins, as they may stand in any order; with none found,
    // the part runs to the report's end.
    for (const char* next : {"\n\nRecord file: ", "\n\nAll files\n", "\n\nStudents:\n"})
        if (const std::size_t at = report.find(next, from); at != std::string::npos)
            to = std::min(to, at + 1); // with the part's last line end
    return report.substr(from, to - from);
}
