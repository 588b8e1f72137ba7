#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The class list a teacher keeps beside the records: a CSV file, in UTF-8
// or GBK, whose header names the columns number and name, and class if it
// has one, in any order.

struct roster_pupil {
    std::int32_t number = 0;
    std::string name;       // UTF-8
    std::string class_name; // UTF-8; empty when the list has no class
    std::size_t line = 0;
};

struct roster {
    std::string path;
    bool has_class = false;
    std::vector<roster_pupil> pupils; // by number
};

// Reads the list at `path` into `list`. Returns why it is no such list,
// in one line ("line 3: 'x1' is no student number"), or nothing.
std::string read_roster(const std::string& path, roster& list);

// The pupil of the list with this number; nullptr when there is none.
const roster_pupil* pupil_of(const roster& list, std::int32_t number);

// Whether a typed word is the list's name, as a pupil would type it: in
// one word, in any case.
bool same_name(const std::string& listed, const std::string& typed);
