/*
 * Holds the README and the pages in docs/ to what is in the source tree and the build.
 * citations_of picks names out of a text, cases_of_ctest_listing turns ctest's output into
 * programs and their cases, and stale_citations tells which names lead nowhere. They are tried on
 * small samples, then on the real tree. For the layers, table_of and drawing_of read two notations
 * into one map type, so that a plain comparison shows where drawing and table part.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/citations.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

using ::test_cases::PrintTo;

// A doc's line and what a reader looks up from it.
struct reading_case {
    const char* name;
    const char* line;
    std::vector<std::string> cited; // kind, then program and name
};

// Flattens a citation into one string, so that the table can list plain text and a mismatch prints
// readably. The prefix keeps a link, looked up from the doc's own folder, apart from other files.
std::string shown(const citation& c)
{
    switch (c.what) {
    case citation::kind::file:
        return std::string(c.from_doc_folder ? "link " : "file ") + c.name;
    case citation::kind::program:
        return "program " + c.name;
    case citation::kind::test_case:
        // With no program the blank goes too, giving `case a.b` with a single space.
        return "case " + (c.program.empty() ? "" : c.program + " ") + c.name;
    }
    return "?";
}

// The wanted strings stand in the order of the line, since whole lists are compared. In the first
// row `…/sign_alone` takes over the case before it up to its last slash; in a later one a link
// loses its `#use`.
const reading_case reading_cases[] = {
    {"a_row_of_cases_and_their_rows",
     "| x | `menu_test`: `choices/menu_dialogue.*/text_drops_its_line`, `…/sign_alone` |",
     {"program menu_test", "case menu_test choices/menu_dialogue.*/text_drops_its_line",
      "case menu_test choices/menu_dialogue.*/sign_alone"}},
    {"cases_of_two_programs_on_a_line", "`quiz_test`: `answers.wrong`; `search_test`: `search.none`",
     {"program quiz_test", "case quiz_test answers.wrong", "program search_test", "case search_test search.none"}},
    {"a_case_with_no_program_before_it", "as `reports.csv_read_back_is_the_table` shows",
     {"case reports.csv_read_back_is_the_table"}},
    {"paths_folders_and_bare_sources", "(`tests/support/`, `files/side_by_side.cpp`, `menu.cpp`, `.ci/run`)",
     {"file tests/support/", "file files/side_by_side.cpp", "file menu.cpp", "file .ci/run"}},
    {"two_files_in_braces", "`tests/support/pupil.{h,cpp}`", {"file tests/support/pupil.h", "file tests/support/pupil.cpp"}},
    {"links_but_not_to_the_web_or_within_the_page",
     "[a](testing.md), [b](../README.md#use), [c](https://example.org/x.md), [d](#more)",
     {"link testing.md", "link ../README.md"}},
    {"what_is_no_citation",
     "`date.txt`, `old.txt.imported`, `-f FILE`, `/srv/school/4b`, `~/.local/bin`, `build/tests/x.cpp`, "
     "`build-deb/sumdrill_*.deb`, `zh_CN.UTF-8`, `std::thread`, `1.2.0`, `CreateThread`, `LANG=C.UTF-8 x`",
     {}},
    {"a_command_shown_is_not_read", "    cmake -S . -B build && `tests/none.cpp`", {}},
};

class doc_line : public testing::TestWithParam<reading_case> {};

TEST_P(doc_line, cites_what_a_reader_looks_up)
{
    std::vector<std::string> cited;
    for (const citation& c : citations_of(GetParam().line)) {
        EXPECT_EQ(c.line, 1u);
        cited.push_back(shown(c));
    }
    EXPECT_EQ(cited, GetParam().cited);
}

INSTANTIATE_TEST_SUITE_P(reading, doc_line, testing::ValuesIn(reading_cases), case_name);

TEST(citations, take_a_star_for_any_text)
{
    // The full name comes first and the cited pattern second. A star at the end takes slashes too,
    // as the next line shows.
    EXPECT_TRUE(fits("choices/menu_dialogue.transcript/exit", "choices/menu_dialogue.*/exit"));
    EXPECT_TRUE(fits("keys/key_press.is_read/escape", "keys/key_press.*"));
    EXPECT_TRUE(fits("record_file.loads", "record_file.loads"));
    EXPECT_FALSE(fits("record_file.loads_all", "record_file.loads"));
    EXPECT_FALSE(fits("choices/menu_dialogue.transcript/exit_at_once", "choices/menu_dialogue.*/exit"));
    EXPECT_FALSE(fits("other/menu_dialogue.transcript/exit", "choices/menu_dialogue.*/exit"));
}

TEST(citations, programs_and_cases_come_from_ctest)
{
    // The program is the last part of the command's path and the case is its gtest filter, so the
    // name `utf8.clearing.creates` adds nothing. A command without a filter, like the shell's,
    // gives no program.
    const auto cases = cases_of_ctest_listing(
        "1: Test command: /b/tests/menu_test \"--gtest_filter=clearing.creates\" \"--gtest_also_run_disabled_tests\"\n"
        "  Test   #1: utf8.clearing.creates\n"
        "2: Test command: /b/tests/menu_test \"--gtest_filter=choices/menu_dialogue.t/exit\"\n"
        "3: Test command: /usr/bin/sh \"-c\" \"command -v tmux\"\n");
    EXPECT_EQ(cases, (std::map<std::string, std::set<std::string>>{
                         {"menu_test", {"clearing.creates", "choices/menu_dialogue.t/exit"}}}));
}

// A doc in a tree of its own, citing what is there and what is not: each
// stale name is told with its line, and nothing else.
TEST(citations, stale_ones_are_told_by_line)
{
    scratch_dir tree;
    fs::create_directories(tree / "docs");
    fs::create_directories(tree / "files");
    tree.write("files/side_by_side.cpp", "");
    tree.write("docs/testing.md", "");
    tree.write("docs/layout.md", "In `files/`: `side_by_side.cpp` and [tests](testing.md).\n"
                                 "Not `side_by_side_posix.cpp`, `files/side_by_side.h` or [x](missing.md).\n"
                                 "`menu_test`: `clearing.creates`, `clearing.gone`; `gone_test`: `a.b`\n"
                                 "`clearing.elsewhere` and `unknown_suite.x`; `…/row`\n");
    const std::map<std::string, std::set<std::string>> cases = {{"menu_test", {"clearing.creates"}}};
    EXPECT_EQ(stale_citations(tree.path(), "docs/layout.md", cases),
              (std::vector<std::string>{"docs/layout.md:2: no file or folder `side_by_side_posix.cpp`",
                                        "docs/layout.md:2: no file or folder `files/side_by_side.h`",
                                        "docs/layout.md:2: no file or folder `missing.md`",
                                        "docs/layout.md:3: `menu_test` has no case `clearing.gone`",
                                        "docs/layout.md:3: no test program `gone_test`",
                                        "docs/layout.md:4: no test program has a case `clearing.elsewhere`",
                                        "docs/layout.md:4: `…/row` follows no case it could be a row of"}));
}

// The test programs and their cases as ctest lists them.
std::string ctest_listing()
{
    // -N lists without running, or the tests would start again from within this one; -V adds the
    // command lines that cases_of_ctest_listing reads. The quotes keep a path with blanks in one
    // piece.
    const std::string command = std::string("'") + SUMDRILL_CTEST + "' -N -V --test-dir '" + SUMDRILL_BUILD_DIR + "'";
    std::string listing;
    FILE* out = popen(command.c_str(), "r");
    // The empty listing is caught by the caller, which looks for this program in it.
    if (!out)
        return listing;
    char block[4096];
    for (std::size_t got; (got = fread(block, 1, sizeof block, out)) > 0;)
        listing.append(block, got);
    pclose(out);
    return listing;
}

// Every file, folder, test program and case that the README and the docs
// name is there.
TEST(docs, cite_what_exists)
{
    const auto cases = cases_of_ctest_listing(ctest_listing());
    // Without this stop, a failed ctest would show as a long list of citations that are not stale.
    ASSERT_TRUE(cases.count("docs_test")) << "ctest listed no case of this program";
    std::vector<std::string> docs = {"README.md"};
    for (const auto& entry : fs::directory_iterator(fs::path(SUMDRILL_SOURCE_DIR) / "docs"))
        if (entry.path().extension() == ".md")
            docs.push_back("docs/" + entry.path().filename().string());
    for (const std::string& doc : docs)
        for (const std::string& stale : stale_citations(SUMDRILL_SOURCE_DIR, doc, cases))
            ADD_FAILURE() << stale;
}

using layers = std::map<std::string, std::set<std::string>>; // a layer, the layers it uses

// Takes a copy of the text to turn its commas into blanks, after which the stream splits it:
// `files, quiz` gives files and quiz. Both `nothing` and an empty text give the empty set.
std::set<std::string> words_of(std::string text)
{
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream in(text);
    std::set<std::string> words;
    for (std::string word; in >> word;)
        if (word != "nothing")
            words.insert(word);
    return words;
}

// The layers' table as the build reads it: `layer: used...`, `#` comments.
layers table_of(std::istream& in)
{
    layers table;
    for (std::string line; std::getline(in, line);) {
        // The comment goes first, so that a colon inside it cannot pass for a layer. With no `#`,
        // find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        // `records:  files quiz  # one` becomes records with files and quiz. A layer with nothing
        // after its colon still gets an entry, with an empty set.
        if (const std::size_t colon = line.find(':'); colon != std::string::npos)
            table[line.substr(0, line.find_first_of(" \t:"))] = words_of(line.substr(colon + 1));
    }
    return table;
}

// The layers as layout.md's drawing has them: a line starting `layer/`
// and its "uses ...", continued on the lines below in the same column.
layers drawing_of(std::istream& in)
{
    layers drawn;
    std::string layer;
    // Where ` uses ` stands in the latest layer's line; npos when that layer has none, which also
    // turns off its continuation lines.
    std::size_t column = std::string::npos;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("```")) {
            if (inside)
                break;
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        // An empty line is fine here: line[0] is then the null character, and no slash is found.
        if (const std::size_t slash = line.find('/'); line[0] != ' ' && slash != std::string::npos) {
            layer = line.substr(0, slash);
            column = line.find(" uses ");
            // The 6 is the length of ` uses `.
            drawn[layer] = column == std::string::npos ? std::set<std::string>{} : words_of(line.substr(column + 6));
        } else if (column != std::string::npos && line.size() > column) {
            // Text left of the column is the layer's description and is cut away: of `and the
            // import     quiz` just quiz is added. The length test above keeps substr inside the
            // line.
            for (const std::string& word : words_of(line.substr(column)))
                drawn[layer].insert(word);
        }
    }
    return drawn;
}

TEST(docs, layout_draws_the_layers_table)
{
    // Both readers are first held to samples with known answers, so that a difference further down
    // points to the files rather than to the reading.
    std::istringstream table_text("console:\nquiz:\nrecords:  files quiz  # one\n");
    EXPECT_EQ(table_of(table_text), (layers{{"console", {}}, {"quiz", {}}, {"records", {"files", "quiz"}}}));
    std::istringstream drawing_text("```\nrecords/  the record,       uses files,\n"
                                    "          and the import     quiz\nquiz/     questions        uses nothing\n```\n");
    EXPECT_EQ(drawing_of(drawing_text), (layers{{"quiz", {}}, {"records", {"files", "quiz"}}}));

    std::ifstream table(fs::path(SUMDRILL_SOURCE_DIR) / "cmake/layers.txt");
    std::ifstream layout(fs::path(SUMDRILL_SOURCE_DIR) / "docs/layout.md");
    EXPECT_EQ(drawing_of(layout), table_of(table)) << "docs/layout.md's drawing against cmake/layers.txt";
}

} // namespace
