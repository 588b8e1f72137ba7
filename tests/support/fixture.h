#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One table of records for every output of the reports: words in GBK and
// in UTF-8, words a spreadsheet or a browser would take for something
// else, bytes that are neither encoding, and scores at each rank's edge.
struct fixture_record {
    const char* name;
    std::string text1; // as stored
    std::int32_t number;
    std::int32_t score;
    std::string text2;
    std::string csv1; // the field as a CSV reader gets it back
    std::string csv2;
    std::string shown1; // the word as the reports show it, in UTF-8
    std::string shown2;
    bool text1_unended = false; // text1 fills its field, with no zero byte
};

const std::vector<fixture_record>& fixture();

// The record file of the fixture.
std::string fixture_file();
