/*
 * Finds what a Markdown doc cites and tells which of it no longer exists. The doc's text is split
 * into lines, the code spans and link targets of each line become citations, and each citation is
 * held against the names found under the root or against the test cases handed in. The lines must
 * be read in order, because a map kept over the whole text remembers the last case of each
 * program, from which a later `…/row` is completed. An empty message means that a citation holds.
 */
#include "support/citations.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A dotted span that ends in one of these is no test case: `menu.cpp` has the shape of
// `suite.case`, and only this set tells them apart.
const std::set<std::string> file_extensions = {"cpp", "h",   "inc", "md",  "sh",   "cmake", "txt",      "csv",
                                               "html", "png", "dat", "kept", "exe", "json", "log", "6",
                                               "gz",   "deb", "tar", "xlsx", "old", "imported"};
// The extensions a bare name is taken for a file of the tree by.
const std::set<std::string> source_extensions = {"cpp", "h", "inc", "cmake", "sh", "md", "6", "png"};

std::string extension_of(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder, so `a.b/c` has no extension. The empty
    // result is in neither set.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return name.substr(dot + 1);
}

bool looks_like_case(const std::string& span)
{
    static const std::regex shape(R"(^(…/)?([\w*]+/)*[\w*]+(\.[\w*]+)?(/[\w*]+)*$)");
    if (!std::regex_match(span, shape))
        return false;
    return span.starts_with("…/") || (span.find('.') != std::string::npos && !file_extensions.count(extension_of(span)));
}

bool looks_like_path(const std::string& span)
{
    // Leaves out commands, options, patterns and absolute paths. The test for an empty span must
    // come before span[0] is looked at.
    if (span.find_first_of(" \t=:<>|'\"*$~") != std::string::npos || span.empty() || span[0] == '-' || span[0] == '/')
        return false;
    if (span == "build" || span.starts_with("build/") || span.starts_with("build-"))
        return false; // the build trees, which a checkout lacks
    // With a slash any extension will do; a bare name needs one of source, so `menu.cpp` is a path
    // and `history.csv` is not.
    return span.find('/') != std::string::npos || source_extensions.count(extension_of(span));
}

// `a/b.{h,cpp}` as `a/b.h` and `a/b.cpp`; any other name as itself.
std::vector<std::string> expanded(const std::string& name)
{
    const std::size_t open = name.find('{');
    const std::size_t close = name.find('}', open);
    if (open == std::string::npos || close == std::string::npos)
        return {name};
    std::vector<std::string> names;
    // For `a/b.{h,cpp}` open is 4 and close is 10, so the choices are the 5 characters `h,cpp`.
    // Only the first pair of braces is expanded, and an empty pair gives no names.
    std::istringstream choices(name.substr(open + 1, close - open - 1));
    for (std::string choice; std::getline(choices, choice, ',');)
        names.push_back(name.substr(0, open) + choice + name.substr(close + 1));
    return names;
}

// The case a code span cites, with `…/` taken from the case before it.
std::string case_name(const std::string& span, std::string& before)
{
    std::string name = span;
    if (span.starts_with("…/")) {
        const std::size_t slash = before.rfind('/');
        // After `prefix/suite.case/one`, `…/two` becomes `prefix/suite.case/two`: only the bytes
        // of `…` are cut, and its slash is kept. With no slash in the case before, the span stays
        // as written, and stale_case reports it by its `…/`.
        name = slash == std::string::npos ? span : before.substr(0, slash) + span.substr(std::string("…").size());
    }
    // The completed name is kept, not the span, so that several rows in a run can each build on
    // the one before.
    before = name;
    return name;
}

void read_spans(const std::string& line, std::size_t number, std::map<std::string, std::string>& before,
                std::vector<citation>& found)
{
    // Group 1 is a code span and group 2 a link's target. A link whose text is a code span matches
    // twice, once for each, and both are checked.
    static const std::regex span_or_link(R"(`([^`]+)`|\]\(([^)\s]+)\))");
    std::string program;
    for (std::sregex_iterator at(line.begin(), line.end(), span_or_link), end; at != end; ++at) {
        if ((*at)[2].matched) {
            std::string target = (*at)[2];
            if (target.starts_with("http:") || target.starts_with("https:") || target.starts_with("mailto:")
                || target.starts_with("#"))
                continue;
            // `page.md#part` is looked up as `page.md`. A bare `#part` has to be skipped before
            // this, as the cut would leave an empty name.
            target = target.substr(0, target.find('#'));
            found.push_back({citation::kind::file, target, "", number, true});
            continue;
        }
        const std::string span = (*at)[1];
        static const std::regex program_name(R"(^\w+_test$)");
        // The order of the tests matters: `prefix/suite.case` has a slash and would pass for a
        // path too, so cases are tried before paths. A program counts for the spans after it on
        // this line only.
        if (std::regex_match(span, program_name)) {
            program = span;
            found.push_back({citation::kind::program, span, "", number});
        } else if (looks_like_case(span)) {
            found.push_back({citation::kind::test_case, case_name(span, before[program]), program, number});
        } else if (looks_like_path(span)) {
            for (const std::string& name : expanded(span))
                found.push_back({citation::kind::file, name, "", number});
        }
    }
}

// For `prefix/suite.case/row` the cut at the first dot leaves `prefix/suite`, and the cut after
// the last slash `suite`. Without a slash, npos + 1 wraps to 0 and the whole is kept.
std::string suite_of(const std::string& name)
{
    const std::string before_dot = name.substr(0, name.find('.'));
    return before_dot.substr(before_dot.rfind('/') + 1);
}

// Every file and folder of the tree, folders with a `/` at the end, but
// for the version control's and the build trees.
std::set<std::string> tree_of(const fs::path& root)
{
    std::set<std::string> tree;
    for (auto at = fs::recursive_directory_iterator(root); at != fs::recursive_directory_iterator(); ++at) {
        const std::string name = fs::relative(at->path(), root).generic_string();
        const std::string first = name.substr(0, name.find('/'));
        if (first == ".git" || first.starts_with("build")) {
            // Everything below has the same first part and would be dropped anyway; this spares
            // the walk through it.
            at.disable_recursion_pending();
            continue;
        }
        tree.insert(at->is_directory() ? name + "/" : name);
    }
    return tree;
}

// A folder may be cited with or without its final slash, but a file cited with one is not found.
bool has(const std::set<std::string>& tree, const std::string& path)
{
    return tree.count(path) || tree.count(path.ends_with("/") ? path : path + "/");
}

// A link's target from the doc's folder; a path from the top or, when it
// starts in no folder of the top, the end of one in the tree
// (`support/command.h`, `menu.cpp`).
bool in_tree(const std::set<std::string>& tree, const citation& c, const std::string& doc_folder)
{
    // From `docs/`, the target `../tests/a.cpp` becomes `tests/a.cpp`, by its text alone, as the
    // tree holds names without `..`.
    if (c.from_doc_folder)
        return has(tree, (fs::path(doc_folder) / c.name).lexically_normal().generic_string());
    if (has(tree, c.name))
        return true;
    // A path that starts in a folder of the top is meant from there, so a like ending elsewhere
    // must not excuse it. For a bare name this looks up the empty string, which the tree never
    // holds, and the search goes on.
    if (tree.count(c.name.substr(0, c.name.find('/') + 1)))
        return false;
    const std::string folder = c.name.ends_with("/") ? c.name : c.name + "/";
    // The slash put in front makes whole names match: `menu.cpp` is found as `src/menu.cpp` but
    // not as `src/submenu.cpp`.
    for (const std::string& path : tree)
        if (path.ends_with("/" + c.name) || path.ends_with("/" + folder))
            return true;
    return false;
}

} // namespace

std::vector<citation> citations_of(const std::string& markdown)
{
    std::vector<citation> found;
    std::map<std::string, std::string> before; // a program's last case
    std::istringstream in(markdown);
    std::size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        // Skipped lines are counted too, so that the numbers reported are those of the doc.
        ++number;
        if (!line.starts_with("    ")) // a command shown, not a citation
            read_spans(line, number, before, found);
    }
    return found;
}

std::map<std::string, std::set<std::string>> cases_of_ctest_listing(const std::string& listing)
{
    // The raw string needs its own delimiter, as the pattern itself holds a parenthesis followed
    // by a quote. Only the file name of the command is kept below, since that is how a doc names
    // the program.
    static const std::regex command(R"re(^\d+: Test command: (\S+) "--gtest_filter=([^"]+)")re");
    std::map<std::string, std::set<std::string>> cases;
    std::istringstream in(listing);
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, match, command))
            cases[fs::path(match[1].str()).filename().string()].insert(match[2]);
    return cases;
}

bool fits(const std::string& name, const std::string& pattern)
{
    const std::size_t star = pattern.find('*');
    if (star == std::string::npos)
        return name == pattern;
    if (name.compare(0, star, pattern, 0, star) != 0)
        return false;
    for (std::size_t from = star; from <= name.size(); ++from)
        if (fits(name.substr(from), pattern.substr(star + 1)))
            return true;
    return false;
}

namespace {

bool any_fits(const std::set<std::string>& names, const std::string& pattern)
{
    for (const std::string& name : names)
        if (fits(name, pattern))
            return true;
    return false;
}

// What is wrong with a case, or nothing. A case on a line that names no
// program is looked up only when its suite is one that some program has.
std::string stale_case(const citation& c, const std::map<std::string, std::set<std::string>>& cases)
{
    if (c.name.starts_with("…/"))
        return "`" + c.name + "` follows no case it could be a row of";
    if (!c.program.empty()) {
        const auto own = cases.find(c.program);
        if (own == cases.end() || any_fits(own->second, c.name))
            return {}; // a missing program is told once, as such
        return "`" + c.program + "` has no case `" + c.name + "`";
    }
    // The answer must wait until all programs are seen, as a later one may have the case. If none
    // has even the suite, the span is taken for some other dotted word and not reported.
    bool known_suite = false;
    for (const auto& [program, names] : cases)
        for (const std::string& name : names) {
            if (fits(name, c.name))
                return {};
            known_suite = known_suite || suite_of(name) == suite_of(c.name);
        }
    return known_suite ? "no test program has a case `" + c.name + "`" : "";
}

} // namespace

std::vector<std::string> stale_citations(const fs::path& root, const std::string& doc,
                                         const std::map<std::string, std::set<std::string>>& cases)
{
    std::ifstream in(root / doc, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::set<std::string> tree = tree_of(root);
    // Keeps the final slash, `docs/a/` for `docs/a/b.md`, and is empty for a doc at the top.
    const std::string doc_folder = doc.find('/') == std::string::npos ? "" : doc.substr(0, doc.rfind('/') + 1);
    std::vector<std::string> stale;
    for (const citation& c : citations_of(text.str())) {
        std::string wrong;
        if (c.what == citation::kind::file && !in_tree(tree, c, doc_folder))
            wrong = "no file or folder `" + c.name + "`";
        else if (c.what == citation::kind::program && !cases.count(c.name))
            wrong = "no test program `" + c.name + "`";
        else if (c.what == citation::kind::test_case)
            wrong = stale_case(c, cases);
        if (!wrong.empty())
            stale.push_back(doc + ":" + std::to_string(c.line) + ": " + wrong);
    }
    return stale;
}
