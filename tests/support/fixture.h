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

// The rank words and the lowest score of each, best first, as the rules
// give them.
struct rank_rule {
    int lowest;
    const char* word;
};
inline const rank_rule rank_rules[] = {{90, "SMART"}, {80, "GOOD"}, {70, "OK"}, {60, "PASS"}, {0, "TRY AGAIN"}};

// What a report should say of a table of records, worked out here.
struct expected_student {
    std::int32_t number = 0;
    std::uint64_t tests = 0;
    std::int32_t best = 0;
    std::int32_t latest = 0;
    double mean = 0;
    std::string shown1, shown2;
};

struct expected_report {
    std::uint64_t tests = 0;
    std::vector<int> scores; // those from 0 to 100, sorted
    std::uint64_t outside = 0;
    double median = 0;
    double mean = 0;
    std::vector<std::uint64_t> ranks; // in the order of rank_rules
    std::vector<std::uint64_t> bands; // 0-9, ..., 90-99, 100
    std::vector<expected_student> students; // by number
};

expected_report expect_report(const std::vector<fixture_record>& records);
