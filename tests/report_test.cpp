#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <filesystem>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "support/cases.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/records.h"
#include "support/texts.h"

namespace {

using ::test_cases::PrintTo;
using namespace std::chrono_literals;

using rows = std::vector<std::vector<std::string>>;

// A strict reader of RFC 4180: every line ends in CR LF, a quoted field
// doubles its quotes, and an unquoted one holds no quote, CR or LF.
// Nothing when the text breaks a rule.
std::optional<rows> read_csv(std::string_view text)
{
    rows read;
    std::vector<std::string> line;
    std::string field;
    std::size_t at = 0;
    for (;;) {
        if (at < text.size() && text[at] == '"') {
            for (++at;; ++at) {
                if (at >= text.size())
                    return std::nullopt;
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += text[at];
            }
        } else {
            while (at < text.size() && text[at] != ',' && text[at] != '\r') {
                if (text[at] == '"' || text[at] == '\n')
                    return std::nullopt;
                field += text[at++];
            }
        }
        line.push_back(std::move(field));
        field.clear();
        if (at < text.size() && text[at] == ',') {
            ++at;
            continue;
        }
        if (text.substr(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        read.push_back(std::move(line));
        line.clear();
        if (at == text.size())
            return read;
    }
}

// The bytes that the Windows program wrote for output not in text mode,
// as the CSV is not, from what the driver hands on: it gives each CR LF
// as LF, and a lone LF as a mark before the LF.
std::string as_sent(const std::string& received)
{
    if (!windows_program())
        return received;
    const std::string lone_lf = "<LF without CR>";
    std::string sent;
    for (std::size_t i = 0; i < received.size(); ++i) {
        if (received.compare(i, lone_lf.size() + 1, lone_lf + '\n') == 0) {
            sent += '\n';
            i += lone_lf.size();
        } else {
            sent += received[i] == '\n' ? std::string("\r\n") : std::string(1, received[i]);
        }
    }
    return sent;
}

// The byte-order mark that the Windows program starts its CSV with.
const std::string bom = "\xef\xbb\xbf";

class reports : public testing::Test {
protected:
    scratch_dir folder;

    // In the test's locale (support/command.h), unless `environment` says
    // otherwise.
    transcript run(std::vector<std::string> arguments, std::vector<environment_entry> environment = {})
    {
        launch_options options;
        options.arguments = std::move(arguments);
        options.environment = std::move(environment);
        return run_piped(folder.path(), "", 20s, std::move(options));
    }

    // Runs an output that must succeed, and gives what it wrote.
    std::string output_of(std::vector<std::string> arguments, std::vector<environment_entry> environment = {})
    {
        transcript result = run(std::move(arguments), std::move(environment));
        EXPECT_TRUE(exited_cleanly(result.exit)) << describe(result.exit) << "\n" << result.err;
        EXPECT_EQ(result.err, "");
        return result.out;
    }

    // Exports `records` from a file of their own: the CSV, read back, has a
    // row for each record after its header line, in file order, with the
    // first words `exported_first` when it is given.
    void expect_exported_rows(const std::vector<stored_record>& records,
                              const std::vector<std::string>& exported_first = {})
    {
        folder.write("class.dat", file_of(records)); // junk after each zero byte
        std::string out = as_sent(output_of({"-f", "class.dat", "--export"}));
        if (windows_program())
            out.erase(0, bom.size());
        std::optional<rows> read = read_csv(out);
        ASSERT_TRUE(read) << out;
        ASSERT_EQ(read->size(), records.size() + 1);
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(records[i].text1);
            const std::string& first = exported_first.empty() ? records[i].text1 : exported_first[i];
            EXPECT_EQ((*read)[i + 1], (std::vector<std::string>{first, std::to_string(records[i].number),
                                                                records[i].text2, std::to_string(records[i].score)}));
        }
    }
};

// The CSV, read back, is the table: a header, then every record in file
// order, each word in UTF-8, formulas disarmed.
TEST_F(reports, csv_read_back_is_the_table)
{
    folder.write("class.dat", fixture_file());
    std::string out = as_sent(output_of({"-f", "class.dat", "--export"}));

    rows wanted = {{"first_word", "number", "second_word", "score"}};
    for (const fixture_record& r : fixture())
        wanted.push_back({r.csv1, std::to_string(r.number), r.csv2, std::to_string(r.score)});
    if (windows_program()) {
        ASSERT_EQ(out.substr(0, bom.size()), bom);
        out.erase(0, bom.size());
    }
    std::optional<rows> read = read_csv(out);
    ASSERT_TRUE(read) << "not RFC 4180 CSV:\n" << out;
    ASSERT_EQ(read->size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "header" : fixture()[i - 1].name);
        EXPECT_EQ((*read)[i], wanted[i]);
    }
}

// The export looks at words eight bytes at a time: a byte that must be
// quoted is seen wherever it stands, in words of every length, and what
// follows a short word's zero byte never reaches the CSV.
TEST_F(reports, csv_sees_every_byte_of_words_of_every_length)
{
    std::vector<stored_record> records;
    for (std::size_t length = 1; length <= 24; ++length) {
        records.push_back({std::string(length, 'p'), static_cast<std::int32_t>(length), 50, std::string(length, 'q')});
        for (std::size_t at = 0; at < length; ++at)
            for (char odd : {',', '"', '\n'}) {
                std::string word(length, 'x');
                word[at] = odd;
                records.push_back({word, static_cast<std::int32_t>(at), 60, word});
            }
    }
    expect_exported_rows(records);
}

// A spreadsheet that trims leading blanks took ` =1+1` for a formula: the
// guard looks past spaces and full-width spaces, in GBK and in UTF-8, and
// leaves alone a word that only starts with blanks.
TEST_F(reports, csv_guard_looks_past_leading_blanks)
{
    const std::string full_width_space = "\xe3\x80\x80";
    const std::vector<std::pair<std::string, std::string>> words = {
        {" =1+1", "' =1+1"},
        {"   +1", "'   +1"},
        {" \t-1", "' \t-1"},
        {full_width_space + "=1+1", "'" + full_width_space + "=1+1"},
        {gbk("\u3000\u3000@x"), "'" + full_width_space + full_width_space + "@x"},
        {" " + full_width_space + " =A1", "' " + full_width_space + " =A1"},
        {" plain", " plain"},
        {full_width_space + "word", full_width_space + "word"},
        {"   ", "   "},
        {"a =1", "a =1"},
    };
    std::vector<stored_record> records;
    std::vector<std::string> exported;
    for (const auto& [stored, shown] : words) {
        records.push_back({stored, 1, 50, "b"});
        exported.push_back(shown);
    }
    expect_exported_rows(records, exported);
}

// The export keeps the digits of small numbers and of numbers met lately:
// every number is written as its own, whatever was written before it.
TEST_F(reports, csv_writes_every_number_as_its_own)
{
    const std::int32_t values[] = {0, 9, 10, 99, 100, 101, 127, 128, -1, -128, 2147483647, -2147483647 - 1};
    std::vector<stored_record> records;
    for (int round = 0; round < 2; ++round)
        for (std::int32_t number : values)
            for (std::int32_t score : values)
                records.push_back({"a", number, score, "b"});
    expect_exported_rows(records);
}

// An empty file still gives the header, so that a spreadsheet knows the
// columns.
TEST_F(reports, csv_of_an_empty_file_is_its_header)
{
    folder.write("class.dat", "");
    EXPECT_EQ(as_sent(output_of({"--file=class.dat", "--export"})),
              (windows_program() ? bom : "") + "first_word,number,second_word,score\r\n");
}

// The text report in one encoding, as a person reads its lines.
struct text_report {
    std::map<std::string, std::string> figures; // "Tests" -> "10"
    std::map<std::string, std::uint64_t> ranks;
    std::vector<std::string> chart;              // the bands' lines, as they stand
    std::vector<std::vector<std::string>> table; // the students' rows, cell by cell
};

std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

text_report read_text_report(const std::string& out)
{
    text_report report;
    std::istringstream in(out);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        if (line.back() == ':') {
            section = line;
            continue;
        }
        std::vector<std::string> words = words_of(line);
        if (section.empty()) {
            if (auto colon = line.find(": "); colon != std::string::npos)
                report.figures[line.substr(0, colon)] = line.substr(colon + 2);
        } else if (section == "Ranks:" && words.size() >= 2) {
            std::string word = words[0];
            for (std::size_t i = 1; i + 1 < words.size(); ++i)
                word += " " + words[i];
            report.ranks[word] = std::stoull(words.back());
        } else if (section == "Scores:") {
            report.chart.push_back(line);
        } else if (section == "Students:" && words[0] != "number") {
            report.table.push_back(words);
        }
    }
    return report;
}

double number_in(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

std::string mean_shown(double mean)
{
    std::ostringstream text;
    text.precision(1);
    text << std::fixed << mean;
    std::string shown = text.str();
    return shown.ends_with(".0") ? shown.substr(0, shown.size() - 2) : shown;
}

struct report_locale {
    const char* name;
    const char* lc_all;
};

// C is the build's own encoding; a UTF-8 locale is UTF-8 in any build.
const report_locale report_locales[] = {
    {"c_locale_is_the_builds_encoding", "C"},
    {"utf8_locale", "C.UTF-8"},
};

class text_reports : public reports, public testing::WithParamInterface<report_locale> {};

std::string in_console(const std::string& utf8, bool to_utf8)
{
    if (to_utf8)
        return utf8;
    std::string questioned = utf8;
    for (std::size_t at; (at = questioned.find("\xef\xbf\xbd")) != std::string::npos;)
        questioned.replace(at, 3, "?");
    return gbk(questioned);
}

// The report's figures, ranks, chart and rows are those worked out from
// the table, in the console's encoding.
TEST_P(text_reports, figures_ranks_chart_and_rows_match_the_table)
{
    const bool utf8 = utf8_texts_in(GetParam().lc_all);
    if (windows_program() && utf8)
        GTEST_SKIP() << "the Windows program takes its encoding from the console's code page, not the locale";
    folder.write("class.dat", fixture_file());
    const std::string out = output_of({"--report", "-f", "class.dat"}, {{"LC_ALL", GetParam().lc_all}});
    const text_report got = read_text_report(out);
    const expected_report want = expect_report(fixture());

    EXPECT_EQ(got.figures.at("Tests"), std::to_string(want.tests)) << out;
    EXPECT_EQ(got.figures.at("Students"), std::to_string(want.students.size()));
    EXPECT_EQ(got.figures.at("Lowest score"), std::to_string(want.scores.front()));
    EXPECT_EQ(got.figures.at("Highest score"), std::to_string(want.scores.back()));
    EXPECT_DOUBLE_EQ(number_in(got.figures.at("Median score")), want.median);
    EXPECT_NEAR(number_in(got.figures.at("Mean score")), want.mean, 0.05);
    EXPECT_EQ(number_in(got.figures.at("Scores outside 0-100")), static_cast<double>(want.outside));

    for (std::size_t i = 0; i < std::size(rank_rules); ++i)
        EXPECT_EQ(got.ranks.at(rank_rules[i].word), want.ranks[i]) << rank_rules[i].word;

    // Each band's count ends its line; the largest band's line is 79
    // columns, one short of 80, and the others' bars are in proportion.
    ASSERT_EQ(got.chart.size(), want.bands.size()) << out;
    const std::string block = utf8 ? "\u2588" : "#";
    const std::uint64_t most = *std::max_element(want.bands.begin(), want.bands.end());
    std::vector<std::size_t> blocks;
    for (std::size_t i = 0; i < want.bands.size(); ++i) {
        const std::string& line = got.chart[i];
        const std::vector<std::string> words = words_of(line);
        EXPECT_EQ(words.front(), i == 10 ? "100" : std::to_string(i * 10) + "-" + std::to_string(i * 10 + 9));
        EXPECT_EQ(words.back(), std::to_string(want.bands[i])) << line;
        std::size_t whole = 0;
        for (std::size_t at = line.find(block); at != std::string::npos; at = line.find(block, at + block.size()))
            ++whole;
        blocks.push_back(whole);
        if (want.bands[i] == most) {
            EXPECT_EQ(line.size() - whole * (block.size() - 1), 79u) << line;
        }
    }
    const double longest = static_cast<double>(*std::max_element(blocks.begin(), blocks.end()));
    for (std::size_t i = 0; i < want.bands.size(); ++i)
        EXPECT_NEAR(static_cast<double>(blocks[i]), longest * want.bands[i] / most, 1.0) << got.chart[i];

    ASSERT_EQ(got.table.size(), want.students.size()) << out;
    for (std::size_t i = 0; i < want.students.size(); ++i) {
        const expected_student& s = want.students[i];
        SCOPED_TRACE(s.number);
        EXPECT_EQ(got.table[i], (std::vector<std::string>{std::to_string(s.number), std::to_string(s.tests),
                                                          std::to_string(s.best), std::to_string(s.latest),
                                                          mean_shown(s.mean), in_console(s.shown1, utf8),
                                                          in_console(s.shown2, utf8)}));
    }
}

INSTANTIATE_TEST_SUITE_P(locales, text_reports, testing::ValuesIn(report_locales), case_name);

// The page as an HTML parser reads it: its elements, and the text of each.
class parsed_page {
public:
    explicit parsed_page(const std::string& html)
        : doc_(htmlReadMemory(html.data(), static_cast<int>(html.size()), "report.html", "UTF-8",
                              HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET))
    {
    }
    ~parsed_page() { xmlFreeDoc(doc_); }
    parsed_page(const parsed_page&) = delete;
    parsed_page& operator=(const parsed_page&) = delete;

    bool ok() const { return doc_ != nullptr; }

    void each_element(const std::function<void(xmlNode*)>& visit) const { walk(xmlDocGetRootElement(doc_), visit); }

    // The elements named `name` whose class is `kind` (any, when empty).
    std::vector<xmlNode*> find(const char* name, const char* kind = "") const
    {
        std::vector<xmlNode*> found;
        each_element([&](xmlNode* node) {
            if (name_of(node) == name && (*kind == '\0' || attribute(node, "class") == kind))
                found.push_back(node);
        });
        return found;
    }

    static std::string name_of(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

    static std::string attribute(xmlNode* node, const char* name)
    {
        xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
        std::string text = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    }

    static std::string text_of(xmlNode* node)
    {
        xmlChar* content = xmlNodeGetContent(node);
        std::string text = content ? reinterpret_cast<const char*>(content) : "";
        xmlFree(content);
        return text;
    }

    static std::vector<xmlNode*> children(xmlNode* node, const char* name)
    {
        std::vector<xmlNode*> found;
        for (xmlNode* child = node->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE && name_of(child) == name)
                found.push_back(child);
        return found;
    }

private:
    static void walk(xmlNode* node, const std::function<void(xmlNode*)>& visit)
    {
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE) {
                visit(node);
                walk(node->children, visit);
            }
        }
    }

    xmlDoc* doc_;
};

// Every element the page means to make; a word that came through as
// markup would add another, or an attribute that runs or loads something.
const std::set<std::string> page_elements = {"html", "head",  "meta",  "title", "style", "body", "h1",
                                             "h2",   "p",     "table", "thead", "tbody", "tr",   "th",
                                             "td",   "svg",   "rect",  "text",  "line"};

void expect_only_the_pages_own_markup(const parsed_page& page)
{
    page.each_element([](xmlNode* node) {
        EXPECT_TRUE(page_elements.count(parsed_page::name_of(node))) << "element " << parsed_page::name_of(node);
        for (xmlAttr* a = node->properties; a; a = a->next) {
            const std::string name = reinterpret_cast<const char*>(a->name);
            EXPECT_FALSE(name.starts_with("on") || name == "src" || name == "href") << "attribute " << name;
        }
    });
}

std::vector<std::vector<std::string>> student_rows(const parsed_page& page)
{
    std::vector<std::vector<std::string>> rows;
    for (xmlNode* table : page.find("table", "students"))
        for (xmlNode* body : parsed_page::children(table, "tbody"))
            for (xmlNode* row : parsed_page::children(body, "tr")) {
                std::vector<std::string> cells;
                for (xmlNode* cell : parsed_page::children(row, "td"))
                    cells.push_back(parsed_page::text_of(cell));
                rows.push_back(cells);
            }
    return rows;
}

std::vector<std::string> row_of(const expected_student& s)
{
    return {std::to_string(s.number), std::to_string(s.tests), std::to_string(s.best),
            std::to_string(s.latest), mean_shown(s.mean), s.shown1, s.shown2};
}

// The page holds every latest word as text, in a row with its figures,
// the class's figures and one bar a band, and no markup of the words'.
TEST_F(reports, page_holds_every_word_as_text_and_no_markup_of_its_own)
{
    folder.write("class.dat", fixture_file());
    const std::string html = output_of({"-f", "class.dat", "--report=html"});
    const parsed_page page(html);
    ASSERT_TRUE(page.ok()) << html;
    expect_only_the_pages_own_markup(page);
    EXPECT_EQ(html.find("<script"), std::string::npos);

    const expected_report want = expect_report(fixture());
    const auto rows = student_rows(page);
    ASSERT_EQ(rows.size(), want.students.size()) << html;
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], row_of(want.students[i]));

    std::map<std::string, std::string> figures;
    for (xmlNode* table : page.find("table", "figures"))
        page.each_element([&](xmlNode* node) {
            if (parsed_page::name_of(node) == "tr" && node->parent == table) {
                auto th = parsed_page::children(node, "th");
                auto td = parsed_page::children(node, "td");
                if (th.size() == 1 && td.size() == 1)
                    figures[parsed_page::text_of(th[0])] = parsed_page::text_of(td[0]);
            }
        });
    EXPECT_EQ(figures["Tests"], std::to_string(want.tests));
    EXPECT_EQ(figures["Students"], std::to_string(want.students.size()));
    EXPECT_DOUBLE_EQ(number_in(figures["Median score"]), want.median);
    EXPECT_NEAR(number_in(figures["Mean score"]), want.mean, 0.05);

    // The bars' heights are the bands' counts to scale.
    const auto bars = page.find("rect", "bar");
    ASSERT_EQ(bars.size(), want.bands.size());
    const std::uint64_t most = *std::max_element(want.bands.begin(), want.bands.end());
    const double tallest = number_in(parsed_page::attribute(bars[0], "height")) / static_cast<double>(want.bands[0]) * most;
    for (std::size_t i = 0; i < bars.size(); ++i)
        EXPECT_NEAR(number_in(parsed_page::attribute(bars[i], "height")), tallest * want.bands[i] / most, 1.0) << i;
}

// A file that can't be read: one line naming it and why, exit status 1,
// nothing on standard output. The reason is the system's, and differs
// there for the Windows program.
struct unreadable {
    const char* name;
    const char* file;
    const char* native_reason;
};

const unreadable unreadables[] = {
    {"missing_file", "absent.dat", "No such file or directory"},
    {"missing_folder", "absent/class.dat", "No such file or directory"},
    {"a_folder", "sub", "not a regular file"},
};

const char* const outputs[] = {"--export", "--report", "--report=html"};

class unreadable_files : public reports, public testing::WithParamInterface<unreadable> {};

TEST_P(unreadable_files, give_one_line_and_status_1)
{
    std::filesystem::create_directory(folder / "sub");
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        transcript result = run({"-f", GetParam().file, output});
        EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
        EXPECT_EQ(result.out, "");
        const std::string start = "sumdrill: " + std::string(GetParam().file) + ": ";
        if (native_program()) {
            EXPECT_EQ(result.err, start + GetParam().native_reason + "\n");
        }
        EXPECT_TRUE(result.err.starts_with(start) && result.err.size() > start.size() + 1
                    && result.err.find('\n') == result.err.size() - 1)
            << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(files, unreadable_files, testing::ValuesIn(unreadables), case_name);

TEST_F(reports, unreadable_for_its_user)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    folder.write("class.dat", fixture_file());
    std::filesystem::permissions(folder / "class.dat", std::filesystem::perms::none);
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        launch_options options;
        options.unprivileged = true;
        options.arguments = {"-f", "class.dat", output};
        transcript result = run_piped(folder.path(), "", 20s, options);
        EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
        EXPECT_EQ(result.err, "sumdrill: class.dat: Permission denied\n");
    }
}

// Output that can't be written (a full disk) is no success.
TEST_F(reports, output_that_can_not_be_written_gives_status_1)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    folder.write("class.dat", fixture_file());
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        launch_options options;
        options.arguments = {"-f", "class.dat", output};
        options.before_exec = [] {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0 || dup2(full, STDOUT_FILENO) < 0)
                _exit(125);
        };
        transcript result = run_piped(folder.path(), "", 20s, options);
        EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
        EXPECT_EQ(result.err, "sumdrill: standard output: No space left on device\n");
    }
}

// Started with standard output closed, an output wrote into the null
// device that stood in for it, and ended with status 0.
TEST_F(reports, output_to_a_closed_standard_output_gives_status_1)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    folder.write("class.dat", fixture_file());
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        launch_options options;
        options.arguments = {"-f", "class.dat", output};
        options.before_exec = [] { close(STDOUT_FILENO); };
        transcript result = run_piped(folder.path(), "", 20s, options);
        EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
        EXPECT_EQ(result.err, "sumdrill: standard output: Bad file descriptor\n");
    }
}

// A piece shorter than a record at the end is left out, with one line
// that says so; the records before it are all there. An empty file is
// no error: its report says there are no tests.
TEST_F(reports, short_tail_is_left_out_with_a_note)
{
    folder.write("class.dat", fixture_file() + "12345");
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        transcript result = run({"-f", "class.dat", output});
        EXPECT_TRUE(exited_cleanly(result.exit)) << describe(result.exit);
        EXPECT_EQ(result.err, "sumdrill: class.dat: the last 5 bytes are less than a record and were left out\n");
        EXPECT_NE(result.out.find("2147483647"), std::string::npos) << result.out;
    }
    transcript csv = run({"-f", "class.dat", "--export"});
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), static_cast<long>(fixture().size() + 1));
}

TEST_F(reports, empty_file_has_no_tests)
{
    folder.write("date.txt", "");
    const std::string text = output_of({"--report"});
    EXPECT_EQ(text, "Class report\nRecord file: date.txt\nNo tests in the file.\n");
    const std::string html = output_of({"--report=html"});
    const parsed_page page(html);
    ASSERT_TRUE(page.ok());
    expect_only_the_pages_own_markup(page);
    bool says_so = false;
    for (xmlNode* p : page.find("p"))
        says_so = says_so || parsed_page::text_of(p) == "No tests in the file.";
    EXPECT_TRUE(says_so) << html;
    EXPECT_TRUE(page.find("rect", "bar").empty());
}

// 10,000 records, and the last is the only one of its number: its row
// must be there and right, as must the count of students.
TEST_F(reports, last_record_alone_of_its_number_has_its_row)
{
    std::vector<stored_record> records;
    for (int i = 0; i < 9999; ++i)
        records.push_back({"w" + std::to_string(i), 1000 + i % 100, i % 101, "c" + std::to_string(i % 7)});
    records.push_back({"last", 424242, 73, gbk("张三")});
    folder.write("class.dat", file_of(records));

    const text_report text = read_text_report(output_of({"-f", "class.dat", "--report"}));
    EXPECT_EQ(text.figures.at("Tests"), "10000");
    EXPECT_EQ(text.figures.at("Students"), "101");
    ASSERT_FALSE(text.table.empty());
    const bool gbk_console = !utf8_texts();
    EXPECT_EQ(text.table.back(), (std::vector<std::string>{"424242", "1", "73", "73", "73", "last",
                                                           gbk_console ? gbk("张三") : "张三"}));

    const parsed_page page(output_of({"-f", "class.dat", "--report=html"}));
    const auto rows = student_rows(page);
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"424242", "1", "73", "73", "73", "last", "张三"}));
    // The first number's rows: 100 tests, i = 0, 100, ..., 9900.
    EXPECT_EQ(rows.front()[0], "1000");
    EXPECT_EQ(rows.front()[1], "100");
}

// On a terminal the chart fills its width, one column short, whatever
// the width.
class terminal_widths : public testing::TestWithParam<unsigned short> {};

TEST_P(terminal_widths, chart_fills_the_terminal)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    folder.write("class.dat", fixture_file());
    launch_options options;
    options.link = link_kind::terminal;
    options.columns = GetParam();
    options.arguments = {"-f", "class.dat", "--report"};
    options.environment = {{"LC_ALL", "C.UTF-8"}};
    program run(folder.path(), options);
    const exit_result ended = run.wait_exit();
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    std::string out = run.output();
    for (std::size_t at; (at = out.find('\r')) != std::string::npos;)
        out.erase(at, 1);
    const text_report got = read_text_report(out);
    ASSERT_EQ(got.chart.size(), 11u) << out;
    std::size_t widest = 0;
    for (const std::string& line : got.chart) {
        std::size_t columns = 0;
        for (unsigned char c : line)
            columns += (c & 0xc0) != 0x80; // one a character: no wide ones here
        widest = std::max(widest, columns);
    }
    EXPECT_EQ(widest, GetParam() - 1u) << out;
}

INSTANTIATE_TEST_SUITE_P(columns, terminal_widths, testing::Values(50, 80, 132));

// A real browser, headless: Debian's chromium. Returns its path, or
// nothing when there is none.
std::optional<std::string> find_browser()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::filesystem::path candidate = std::filesystem::path(folder) / name;
            if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
        }
    return std::nullopt;
}

// Runs the browser on the page with one more switch, its standard output
// into `out`, killing it after a minute. Returns whether it ended well.
bool run_browser(const std::string& browser, const scratch_dir& folder, const std::string& what,
                 const std::string& out)
{
    std::vector<std::string> words = {browser, "--headless", "--disable-gpu", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update",
                                      "--disable-sync", "--user-data-dir=" + (folder / "profile").string(),
                                      "--window-size=1000,1400", what,
                                      "file://" + (folder / "report.html").string()};
    if (geteuid() == 0)
        words.insert(words.begin() + 1, "--no-sandbox"); // its sandbox refuses to run as root
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errors = open((folder / "browser.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int nothing = open("/dev/null", O_RDONLY);
        if (to < 0 || errors < 0 || nothing < 0)
            _exit(126);
        dup2(nothing, STDIN_FILENO);
        dup2(to, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return false;
    for (int waited_ms = 0;; waited_ms += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (waited_ms > 60000) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        usleep(20000);
    }
}

struct picture {
    std::size_t pixels = 0;
    std::size_t colours = 0;
    std::size_t unlike_the_first = 0; // pixels of another colour than the top left one
};

std::optional<picture> look_at(const std::string& png)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return std::nullopt;
    picture seen;
    std::set<std::uint32_t> colours;
    const auto colour_at = [&rgb](std::size_t i) {
        return static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    };
    seen.pixels = rgb.size() / 3;
    for (std::size_t i = 0; i < seen.pixels; ++i) {
        colours.insert(colour_at(i));
        seen.unlike_the_first += colour_at(i) != colour_at(0);
    }
    seen.colours = colours.size();
    return seen;
}

// The browser builds the page's table and chart, and draws them.
TEST_F(reports, browser_shows_the_table_and_the_chart)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const std::optional<std::string> browser = find_browser();
    if (!browser)
        GTEST_SKIP() << "no chromium on PATH (.ci/run installs Debian's chromium)";
    folder.write("class.dat", fixture_file());
    folder.write("report.html", output_of({"-f", "class.dat", "--report=html"}));

    ASSERT_TRUE(run_browser(*browser, folder, "--dump-dom", (folder / "dom.html").string()))
        << folder.read("browser.log");
    const std::string dom = folder.read("dom.html");
    const parsed_page page(dom);
    ASSERT_TRUE(page.ok()) << dom;
    const expected_report want = expect_report(fixture());
    const auto rows = student_rows(page);
    ASSERT_EQ(rows.size(), want.students.size()) << dom;
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], row_of(want.students[i]));
    EXPECT_EQ(page.find("rect", "bar").size(), want.bands.size()) << dom;
    EXPECT_TRUE(page.find("script").empty());

    const std::string shot = (folder / "report.png").string();
    ASSERT_TRUE(run_browser(*browser, folder, "--screenshot=" + shot, (folder / "screenshot.out").string()))
        << folder.read("browser.log");
    const std::optional<picture> seen = look_at(shot);
    ASSERT_TRUE(seen) << "no PNG at " << shot;
    EXPECT_EQ(seen->pixels, 1000u * 1400u);
    EXPECT_GT(seen->colours, 2u);
    // Text, rules and bars cover well over a hundredth of the page.
    EXPECT_GT(seen->unlike_the_first, seen->pixels / 100);
}

} // namespace
