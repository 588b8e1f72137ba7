#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

// The page as an HTML parser reads it: its elements, and the text of each.
class parsed_page {
public:
    explicit parsed_page(const std::string& html);
    ~parsed_page();
    parsed_page(const parsed_page&) = delete;
    parsed_page& operator=(const parsed_page&) = delete;

    bool ok() const { return doc_ != nullptr; }

    // Calls `visit` on every element, parents before their children.
    void each_element(const std::function<void(xmlNode*)>& visit) const;

    // The elements named `name` whose class is `kind` (any, when empty).
    std::vector<xmlNode*> find(const char* name, const char* kind = "") const;

    static std::string name_of(xmlNode* node);
    static std::string attribute(xmlNode* node, const char* name);
    static std::string text_of(xmlNode* node);
    static std::vector<xmlNode*> children(xmlNode* node, const char* name);

private:
    xmlDoc* doc_;
};

// Every element the page means to make; a word that came through as
// markup would add another, or an attribute that runs or loads something.
extern const std::set<std::string> page_elements;

// Fails the test for an element not in page_elements, and for an
// attribute that runs or loads something.
void expect_only_the_pages_own_markup(const parsed_page& page);

// The text of each cell of each row of the students' table.
std::vector<std::vector<std::string>> student_rows(const parsed_page& page);
