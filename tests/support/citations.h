#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// What a doc cites, as a reader would look it up: files of the tree, test
// programs and their GoogleTest cases.
struct citation {
    enum class kind { file, program, test_case };
    kind what;
    std::string name;    // a path as written, or a case's pattern (`*` any text)
    std::string program; // for a case: the program its line names; empty: any
    std::size_t line;
    bool from_doc_folder = false; // a link's target, relative to the doc
};

// The citations of one Markdown text. A path is a link's target or a code
// span that names a file of a folder or of source (`tests/support/`,
// `menu.cpp`, `tests/support/pupil.{h,cpp}` for two); a program is a code
// span `NAME_test`; a case is a code span shaped as GoogleTest names them
// (`suite.case`, `prefix/suite.*/row`), which belongs to the program named
// before it on its line, and `…/row` is a row of the case before it.
std::vector<citation> citations_of(const std::string& markdown);

// The GoogleTest names of each test program, from `ctest -N -V`'s text.
std::map<std::string, std::set<std::string>> cases_of_ctest_listing(const std::string& listing);

// Whether a case's name fits a cited pattern, `*` standing for any text.
bool fits(const std::string& name, const std::string& pattern);

// What is wrong with each citation of `doc` (a path relative to `root`),
// one line each, given the tree at `root` and the test programs' cases.
std::vector<std::string> stale_citations(const std::filesystem::path& root, const std::string& doc,
                                         const std::map<std::string, std::set<std::string>>& cases);
