#include "records/search.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "records/record_file.h"
#include "records/student.h"
#include "shell/input.h"
#include "shell/terminal.h"

namespace {

// Returns the student number typed, or nothing for text that is not a
// 32-bit number, which no record can have.
std::optional<std::int32_t> read_student_number()
{
    number_read number = read_number();
    if (number.status == read_status::end_of_input)
        end_of_input();
    if (number.status == read_status::ok)
        return number.value;
    drop_line();
    return std::nullopt;
}

// Only the whole word "y" or "Y" accepts.
bool accepted()
{
    word_read answer = read_word(1);
    if (answer.status == read_status::end_of_input)
        end_of_input();
    return answer.status == read_status::ok && (answer.text == "y" || answer.text == "Y");
}

// The records with the number, in file order. The first records of the
// file also go into stu, as the table is the search's too.
std::vector<student> find_records(record_reader& file, std::int32_t number)
{
    std::vector<student> found;
    int slot = 0;
    file.for_each_record([&](const unsigned char* bytes) {
        if (slot < table_slots)
            stu[slot++] = decode_record(bytes);
        if (record_number(bytes) == number)
            found.push_back(decode_record(bytes));
    });
    return found;
}

} // namespace

void sda()
{
    clear_screen();
    set_colour("1b");

    record_reader file;
    if (!file.open()) {
        std::puts("can not open");
        return;
    }
    if (!file.has_record()) {
        std::puts("no information");
        return;
    }

    std::puts("请输入学号：");
    std::optional<std::int32_t> number = read_student_number();
    std::vector<student> found;
    if (number)
        found = find_records(file, *number);
    file.close();

    for (const student& record : found) {
        std::puts("找到该学生了，展出请按y或者Y！");
        if (accepted()) {
            std::puts("输出学生信息如下：\n");
            std::printf("%s\t%d\t%s\t%d", record.text1, record.number, record.text2, record.score);
            return;
        }
    }
    std::puts("不能找到该学生！！");
}
