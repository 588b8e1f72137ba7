/*
 * Turns a student into the record's bytes and back, with each field at its offset in the struct,
 * and holds the table stu.
 */
#include "records/student.h"

#include <cstring>

student stu[table_slots];

namespace {

void put_int32(unsigned char* out, std::int32_t value)
{
    auto bits = static_cast<std::uint32_t>(value);
    // Lowest byte first on every machine: 258 is written as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

} // namespace

record_bytes encode_record(const student& record)
{
    // Zeroed first, so that bytes belonging to no field have a fixed value.
    record_bytes bytes{};
    std::memcpy(bytes.data() + offsetof(student, text1), record.text1, sizeof record.text1);
    put_int32(bytes.data() + offsetof(student, number), record.number);
    put_int32(bytes.data() + offsetof(student, score), record.score);
    std::memcpy(bytes.data() + offsetof(student, text2), record.text2, sizeof record.text2);
    return bytes;
}

student decode_record(const unsigned char* bytes)
{
    student record{};
    std::memcpy(record.text1, bytes + offsetof(student, text1), sizeof record.text1);
    record.number = get_int32(bytes + offsetof(student, number));
    record.score = get_int32(bytes + offsetof(student, score));
    std::memcpy(record.text2, bytes + offsetof(student, text2), sizeof record.text2);
    // Bytes from a file may lack an ending zero; without these, reading the text could run past
    // its array.
    record.text1[word_max] = '\0';
    record.text2[word_max] = '\0';
    return record;
}
