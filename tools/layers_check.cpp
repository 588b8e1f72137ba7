// Checks every include of the program's layers against the layers' rule,
// the table in cmake/layers.txt, and prints each rule broken on a line of
// its own, in the table's words:
//   screens/menu.cpp includes app/options.h: screens may use history, ...
// The exit status is 1 when a rule is broken or the table can't be read.
//   layers_check SOURCE_DIR

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* table_name = "cmake/layers.txt";

struct layer {
    std::string name;
    std::vector<std::string> uses; // as the table lists them
};

using faults = std::vector<std::string>;

const layer* find_layer(const std::vector<layer>& layers, const std::string& name)
{
    const auto found = std::ranges::find(layers, name, &layer::name);
    return found == layers.end() ? nullptr : &*found;
}

std::string may_use(const layer& one)
{
    if (one.uses.empty())
        return one.name + " may use no other layer";
    std::string list;
    for (const std::string& used : one.uses)
        list += (list.empty() ? "" : ", ") + used;
    return one.name + " may use " + list;
}

// The table's lines are "layer: the layers it uses", lowest first, so a
// layer names only layers on the lines before its own; '#' starts a
// comment.
std::vector<layer> read_table(std::istream& in, faults& found)
{
    std::vector<layer> layers;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string name;
        if (!(words >> name))
            continue;
        if (name.size() < 2 || name.back() != ':' || find_layer(layers, name.substr(0, name.size() - 1)) != nullptr) {
            found.push_back(std::string(table_name).append(":").append(std::to_string(number)).append(
                ": not a new layer and the layers it uses"));
            continue;
        }
        name.pop_back();
        layer one{name, {}};
        for (std::string used; words >> used; one.uses.push_back(used))
            if (find_layer(layers, used) == nullptr)
                found.push_back(std::string(table_name).append(": ").append(name).append(" may use ").append(used).append(
                    ", which is not a layer before it"));
        layers.push_back(one);
    }
    return layers;
}

// The names that a file includes, "records/student.h" or "cstdio".
std::vector<std::string> includes_of(const fs::path& file)
{
    static const std::regex include(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
    std::vector<std::string> names;
    std::ifstream in(file);
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, match, include))
            names.push_back(match[1]);
    return names;
}

// The files of a layer's folder, in a steady order.
std::vector<fs::path> files_of(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path& path = entry.path();
        if (entry.is_regular_file() && (path.extension() == ".cpp" || path.extension() == ".h" || path.extension() == ".inc"))
            files.push_back(path);
    }
    std::ranges::sort(files);
    return files;
}

// An include of another folder of the tree is of a layer the file's own
// names, or it breaks the rule; a name of no folder there is the
// system's.
void check_layer(const fs::path& root, const layer& own, const std::vector<layer>& layers, faults& found)
{
    std::set<std::string> used;
    for (const fs::path& file : files_of(root / own.name))
        for (const std::string& name : includes_of(file)) {
            const std::string folder = name.substr(0, name.find('/'));
            if (name.find('/') == std::string::npos || folder == own.name)
                continue;
            if (std::ranges::find(own.uses, folder) != own.uses.end())
                used.insert(folder);
            else if (find_layer(layers, folder) != nullptr || fs::is_directory(root / folder))
                found.push_back(
                    fs::relative(file, root).generic_string().append(" includes ").append(name).append(": ").append(
                        may_use(own)));
        }
    for (const std::string& named : own.uses)
        if (!used.contains(named))
            found.push_back(std::string(table_name).append(": ").append(own.name).append(" may use ").append(named).append(
                ", and none of its files includes it"));
}

faults check_tree(const fs::path& root)
{
    std::ifstream table(root / table_name);
    if (!table)
        return {"can't read " + (root / table_name).string()};
    faults found;
    const std::vector<layer> layers = read_table(table, found);
    for (const layer& one : layers) {
        if (fs::is_directory(root / one.name))
            check_layer(root, one, layers, found);
        else
            found.push_back(std::string(table_name).append(": ").append(one.name).append(" is a layer without a folder"));
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: layers_check SOURCE_DIR\n";
        return 2;
    }
    try {
        const faults found = check_tree(argv[1]);
        for (const std::string& fault : found)
            std::cerr << fault << '\n';
        return found.empty() ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "layers_check: " << error.what() << '\n';
        return 2;
    }
}
