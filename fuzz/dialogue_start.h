#pragma once

#include <string>
#include <string_view>

#include "records/student.h"

// The record file that every run of the dialogue starts from, in afl-fuzz
// and in the replay alike: two records of one student number and one of
// another, so that a search can find, decline and show.
inline std::string starting_record_file()
{
    const struct {
        std::string_view text1;
        int number;
        int score;
        std::string_view text2;
    } records[] = {{"Li", 7, 85, "Wei"}, {"Wang", 12, 100, "Fang"}, {"Li", 7, 0, "Na"}};
    std::string file;
    for (const auto& r : records) {
        student record{};
        r.text1.copy(record.text1, word_max);
        record.number = r.number;
        record.score = r.score;
        r.text2.copy(record.text2, word_max);
        record_bytes bytes = encode_record(record);
        file.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return file;
}
