#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "support/cases.h"
#include "support/scratch.h"

// The layers' check, run on a copy of the program's folders and of the
// table, broken on purpose: each include against the rule, and each line
// of the table that says more than the code, is named in the rule's words.

namespace {

namespace fs = std::filesystem;
using ::test_cases::PrintTo;

const fs::path source = SUMDRILL_SOURCE_DIR;
const std::string table = "cmake/layers.txt";

// A table's line of the copy, as "layer: used..." without its comment.
struct table_line {
    std::string layer;
    std::vector<std::string> uses;
};

std::vector<table_line> table_of(const fs::path& root)
{
    std::vector<table_line> lines;
    std::ifstream in(root / table);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        table_line read;
        if (!(words >> read.layer) || !read.layer.ends_with(':'))
            continue;
        read.layer.pop_back();
        for (std::string used; words >> used;)
            read.uses.push_back(used);
        lines.push_back(read);
    }
    return lines;
}

// The rule of `layer` as the table of the copy gives it, in the check's
// words: "app may use screens, reports".
std::string rule_of(const fs::path& root, const std::string& layer)
{
    for (const table_line& line : table_of(root)) {
        if (line.layer != layer)
            continue;
        std::string list;
        for (const std::string& used : line.uses)
            list += (list.empty() ? "" : ", ") + used;
        return layer + (list.empty() ? " may use no other layer" : " may use " + list);
    }
    ADD_FAILURE() << layer << " is not in " << table;
    return {};
}

// The table and every layer's folder, copied into `copy`.
void copy_tree(const fs::path& copy)
{
    fs::create_directories(copy / "cmake");
    fs::copy_file(source / table, copy / table);
    for (const table_line& line : table_of(source))
        fs::copy(source / line.layer, copy / line.layer, fs::copy_options::recursive);
}

void append(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::app) << text;
}

// The table's line of `layer` in the copy made "layer: uses".
void set_table_line(const fs::path& root, const std::string& layer, const std::string& uses)
{
    std::ifstream in(root / table);
    std::string text;
    for (std::string line; std::getline(in, line);)
        text += (line.starts_with(layer + ":") ? layer + ": " + uses : line) + "\n";
    in.close();
    std::ofstream(root / table) << text;
}

struct check_run {
    int status = -1;
    std::vector<std::string> lines;
};

check_run run_check(const fs::path& root)
{
    const std::string command = "timeout 60 " SUMDRILL_LAYERS_CHECK " '" + root.string() + "' 2>&1";
    std::FILE* out = popen(command.c_str(), "r");
    check_run run;
    if (!out)
        return run;
    std::string text;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, out)) > 0;)
        text.append(block, got);
    const int waited = pclose(out);
    run.status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(line);
    return run;
}

TEST(layers_check, the_tree_as_it_is_keeps_the_rule)
{
    scratch_dir copy;
    copy_tree(copy.path());
    const check_run run = run_check(copy.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{});
}

// What is broken in the copy, and the lines that the check prints for
// it; each {layer} in them is that layer's rule as the table gives it.
struct broken_case {
    const char* name;
    void (*breaks)(const fs::path& root);
    std::vector<std::string> lines;
};

// The lines with each {layer} replaced by its rule.
std::vector<std::string> expected_lines(const fs::path& root, const std::vector<std::string>& lines)
{
    std::vector<std::string> expected;
    for (std::string line : lines) {
        if (const std::size_t open = line.find('{'); open != std::string::npos) {
            const std::size_t close = line.find('}', open);
            line.replace(open, close - open + 1, rule_of(root, line.substr(open + 1, close - open - 1)));
        }
        expected.push_back(line);
    }
    return expected;
}

const broken_case broken_cases[] = {
    {"a_reverse_include",
     [](const fs::path& root) { append(root / "screens/menu.cpp", "#include \"app/options.h\"\n"); },
     {"screens/menu.cpp includes app/options.h: {screens}"}},
    {"an_include_of_a_lower_layer_not_named",
     [](const fs::path& root) { append(root / "app/options.cpp", "#  include <files/file_io.h>\n"); },
     {"app/options.cpp includes files/file_io.h: {app}"}},
    {"both_at_once_and_in_a_header",
     [](const fs::path& root) {
         append(root / "screens/menu.cpp", "#include \"app/options.h\"\n");
         append(root / "quiz/rank.h", "#include \"console/texts.h\"\n");
     },
     {"quiz/rank.h includes console/texts.h: {quiz}", "screens/menu.cpp includes app/options.h: {screens}"}},
    {"a_layer_named_that_nothing_includes", [](const fs::path& root) { set_table_line(root, "quiz", "console"); },
     {"cmake/layers.txt: quiz may use console, and none of its files includes it"}},
    {"a_layer_named_before_its_own_line",
     [](const fs::path& root) { set_table_line(root, "records", "files history"); },
     {"cmake/layers.txt: records may use history, which is not a layer before it",
      "cmake/layers.txt: records may use history, and none of its files includes it"}},
};

class broken_tree : public testing::TestWithParam<broken_case> {};

TEST_P(broken_tree, is_named_with_the_rule)
{
    scratch_dir copy;
    copy_tree(copy.path());
    GetParam().breaks(copy.path());
    const check_run run = run_check(copy.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.lines, expected_lines(copy.path(), GetParam().lines));
}

INSTANTIATE_TEST_SUITE_P(cases, broken_tree, testing::ValuesIn(broken_cases), case_name);

// An include that is no include, in a comment or a string, breaks nothing.
TEST(layers_check, an_include_in_a_comment_is_none)
{
    scratch_dir copy;
    copy_tree(copy.path());
    append(copy.path() / "screens/menu.cpp", "// #include \"app/options.h\"\nconst char* s = \"#include <app/main.h>\";\n");
    const check_run run = run_check(copy.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{});
}

} // namespace
