/*
 * Parses a page with libxml2 and answers questions about its elements, so that tests compare
 * structure and text rather than raw HTML. Searches go through one depth-first walk of the tree,
 * and strings that libxml2 allocates are copied and freed on the way out. The node pointers handed
 * back belong to the document, so they are good only while the parsed_page that gave them lives.
 */
#include "support/page.h"

#include <gtest/gtest.h>

namespace {

// Goes sideways by the loop and down by recursion; a null node visits nothing. The visitor must
// leave the node in place, as its children and next sibling are read afterwards.
void walk(xmlNode* node, const std::function<void(xmlNode*)>& visit)
{
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            visit(node);
            walk(node->children, visit);
        }
    }
}

// Takes a string that libxml2 made, and frees it.
std::string taken(xmlChar* text)
{
    // Null, which an absent attribute gives, becomes an empty string: absent and empty look the
    // same to callers.
    std::string taken = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return taken;
}

} // namespace

// The parser recovers from bad markup in silence, so ok() says that there is a tree and not that
// the HTML was well formed.
parsed_page::parsed_page(const std::string& html)
    : doc_(htmlReadMemory(html.data(), static_cast<int>(html.size()), "report.html", "UTF-8",
                          HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET))
{
}

parsed_page::~parsed_page() { xmlFreeDoc(doc_); }

void parsed_page::each_element(const std::function<void(xmlNode*)>& visit) const
{
    walk(xmlDocGetRootElement(doc_), visit);
}

std::vector<xmlNode*> parsed_page::find(const char* name, const char* kind) const
{
    std::vector<xmlNode*> found;
    each_element([&](xmlNode* node) {
        // The whole attribute is compared: class "students wide" would not match "students".
        if (name_of(node) == name && (*kind == '\0' || attribute(node, "class") == kind))
            found.push_back(node);
    });
    return found;
}

std::string parsed_page::name_of(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

std::string parsed_page::attribute(xmlNode* node, const char* name)
{
    return taken(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
}

std::string parsed_page::text_of(xmlNode* node) { return taken(xmlNodeGetContent(node)); }

// Looks one level down, where find goes through the whole tree.
std::vector<xmlNode*> parsed_page::children(xmlNode* node, const char* name)
{
    std::vector<xmlNode*> found;
    for (xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && name_of(child) == name)
            found.push_back(child);
    return found;
}

const std::set<std::string> page_elements = {"html", "head", "meta",  "title", "style", "body", "main", "h1",
                                             "h2",   "p",    "ul",    "li",    "table", "thead", "tbody", "tr",
                                             "th",   "td",   "span",  "svg",   "desc",  "rect",  "text",  "line",
                                             "polyline", "circle", // the history's chart
                                             // the fact maps: a square a fact, the hatching of those none answered
                                             "div", "figure", "figcaption", "g", "defs", "pattern", "path"};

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
    // A row without td cells still counts, as an empty vector.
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
