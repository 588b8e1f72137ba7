#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "support/browser.h"
#include "support/cases.h"
#include "support/csv.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/made_line.h"
#include "support/page.h"
#include "support/records.h"
#include "support/report_runs.h"
#include "support/text_report.h"
#include "support/texts.h"

namespace {

using ::test_cases::PrintTo;
using namespace std::chrono_literals;

class reports : public report_runs {
protected:
    // Exports `records` from a file of their own: the CSV, read back, has a
    // row for each record after its header line, in file order, with the
    // first words `exported_first` when it is given.
    void expect_exported_rows(const std::vector<stored_record>& records,
                              const std::vector<std::string>& exported_first = {})
    {
        folder.write("class.dat", file_of(records)); // junk after each zero byte
        std::string out = as_sent(output_of({"-f", "class.dat", "--export"}));
        if (windows_program())
            out.erase(0, bom.size());
        std::optional<csv_rows> read = read_csv(out);
        ASSERT_TRUE(read) << out;
        ASSERT_EQ(read->size(), records.size() + 1);
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(records[i].text1);
            const std::string& first = exported_first.empty() ? records[i].text1 : exported_first[i];
            EXPECT_EQ((*read)[i + 1], (std::vector<std::string>{first, std::to_string(records[i].number),
                                                                records[i].text2, std::to_string(records[i].score)}));
        }
    }
};

// The CSV, read back, is the table: a header, then every record in file
// order, each word in UTF-8, formulas disarmed.
TEST_F(reports, csv_read_back_is_the_table)
{
    folder.write("class.dat", fixture_file());
    std::string out = as_sent(output_of({"-f", "class.dat", "--export"}));

    csv_rows wanted = {{"first_word", "number", "second_word", "score"}};
    for (const fixture_record& r : fixture())
        wanted.push_back({r.csv1, std::to_string(r.number), r.csv2, std::to_string(r.score)});
    if (windows_program()) {
        ASSERT_EQ(out.substr(0, bom.size()), bom);
        out.erase(0, bom.size());
    }
    std::optional<csv_rows> read = read_csv(out);
    ASSERT_TRUE(read) << "not RFC 4180 CSV:\n" << out;
    ASSERT_EQ(read->size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "header" : fixture()[i - 1].name);
        EXPECT_EQ((*read)[i], wanted[i]);
    }
}

// A byte that must be quoted is seen wherever it stands, in words of
// every length, and what follows a short word's zero byte never reaches
// the CSV.
TEST_F(reports, csv_sees_every_byte_of_words_of_every_length)
{
    std::vector<stored_record> records;
    for (std::size_t length = 1; length <= 24; ++length) {
        records.push_back({std::string(length, 'p'), static_cast<std::int32_t>(length), 50, std::string(length, 'q')});
        for (std::size_t at = 0; at < length; ++at)
            for (char odd : {',', '"', '\n'}) {
                std::string word(length, 'x');
                word[at] = odd;
                records.push_back({word, static_cast<std::int32_t>(at), 60, word});
            }
    }
    expect_exported_rows(records);
}

// A spreadsheet that trims leading blanks took ` =1+1` for a formula: the
// guard looks past spaces and full-width spaces, in GBK and in UTF-8, and
// leaves alone a word that only starts with blanks.
TEST_F(reports, csv_guard_looks_past_leading_blanks)
{
    const std::string full_width_space = "\xe3\x80\x80";
    const std::vector<std::pair<std::string, std::string>> words = {
        {" =1+1", "' =1+1"},
        {"   +1", "'   +1"},
        {" \t-1", "' \t-1"},
        {full_width_space + "=1+1", "'" + full_width_space + "=1+1"},
        {gbk("\u3000\u3000@x"), "'" + full_width_space + full_width_space + "@x"},
        {" " + full_width_space + " =A1", "' " + full_width_space + " =A1"},
        {" plain", " plain"},
        {full_width_space + "word", full_width_space + "word"},
        {"   ", "   "},
        {"a =1", "a =1"},
    };
    std::vector<stored_record> records;
    std::vector<std::string> exported;
    for (const auto& [stored, shown] : words) {
        records.push_back({stored, 1, 50, "b"});
        exported.push_back(shown);
    }
    expect_exported_rows(records, exported);
}

// Every number is written as its own, from the smallest to the largest,
// whatever was written before it.
TEST_F(reports, csv_writes_every_number_as_its_own)
{
    const std::int32_t values[] = {0, 9, 10, 99, 100, 101, 127, 128, -1, -128, 2147483647, -2147483647 - 1};
    std::vector<stored_record> records;
    for (int round = 0; round < 2; ++round)
        for (std::int32_t number : values)
            for (std::int32_t score : values)
                records.push_back({"a", number, score, "b"});
    expect_exported_rows(records);
}

// A file of several chunks, which workers of their own read at once:
// the lines come in the file's order, each once.
TEST_F(reports, csv_of_a_large_file_keeps_the_files_order)
{
    std::vector<stored_record> records;
    for (int i = 0; i < 16000; ++i)
        records.push_back({"p" + std::to_string(i % 7), i, i % 101, "c"});
    expect_exported_rows(records);
}

// An empty file still gives the header, so that a spreadsheet knows the
// columns.
TEST_F(reports, csv_of_an_empty_file_is_its_header)
{
    folder.write("class.dat", "");
    EXPECT_EQ(as_sent(output_of({"--file=class.dat", "--export"})),
              (windows_program() ? bom : "") + "first_word,number,second_word,score\r\n");
}

// The fixture's record file, under a name that looks like markup.
const char* const fixture_name = "&lt;b&gt;4a&4b's.dat";

// The outputs of the fixture, each against a file kept in tests/reports/,
// made once from a run and checked line by line by hand. The files are
// UTF-8; a text report where the console is GBK is kept in UTF-8 too, and
// turned into GBK here.
struct literal_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* locale;    // LC_ALL
    const char* kept;      // the file, where the console's texts are UTF-8
    const char* kept_gbk;  // where they are GBK; nullptr: the same
    unsigned short columns = 0; // on a terminal this wide; 0: through pipes
    const char* messages = nullptr; // LC_MESSAGES, with `locale` as LC_CTYPE and no LC_ALL
};

const literal_case literal_cases[] = {
    {"csv", {"--export"}, "C", "fixture.csv", nullptr},
    {"text_in_the_builds_encoding", {"--report"}, "C", "fixture.txt", "fixture.gbk.txt"},
    {"text_in_utf8", {"--report"}, "C.UTF-8", "fixture.txt", nullptr},
    {"text_50_columns_wide", {"--report"}, "C.UTF-8", "fixture_50.txt", nullptr, 50},
    {"page", {"--report=html"}, "C", "fixture.html", nullptr},
    {"chinese_text_in_the_builds_encoding", {"--report"}, "C", "fixture.zh.txt", "fixture.zh.gbk.txt", 0, "zh_CN"},
    {"chinese_text_in_utf8", {"--report"}, "C.UTF-8", "fixture.zh.txt", nullptr, 0, "zh_CN.UTF-8"},
    {"chinese_page", {"--report=html"}, "C", "fixture.zh.html", nullptr, 0, "zh_CN.GBK"},
};

std::vector<environment_entry> locale_of(const literal_case& c)
{
    if (!c.messages)
        return {{"LC_ALL", c.locale}};
    return {{"LC_ALL", std::nullopt}, {"LC_CTYPE", c.locale}, {"LC_MESSAGES", c.messages}};
}

class literal_outputs : public reports, public testing::WithParamInterface<literal_case> {};

std::string kept_file(const std::string& name)
{
    return file_bytes(std::string(SUMDRILL_KEPT_REPORTS) + "/" + name);
}

TEST_P(literal_outputs, are_the_kept_files_byte_for_byte)
{
    const literal_case& c = GetParam();
    const bool utf8 = utf8_texts_in(c.locale);
    if (c.columns != 0)
        SKIP_UNLESS_NATIVE_PROGRAM();
    if (windows_program() && (std::string_view(c.locale) != "C" || c.messages))
        GTEST_SKIP() << "the Windows program takes its encoding from the console's code page, not the locale";
    folder.write(fixture_name, fixture_file());
    std::vector<std::string> arguments = {"-f", fixture_name};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    std::string got;
    if (c.columns == 0) {
        // The page says when it was made: by the fixed clock, or as if by
        // it where the program's clock can't be fixed.
        const bool page = c.arguments.front() == "--report=html";
        got = output_of(arguments, page && native_program() ? with_fixed_clock(locale_of(c)) : locale_of(c));
        if (page && !native_program())
            got = with_fixed_made_time(got);
        if (c.arguments.front() == "--export") {
            got = as_sent(got);
            if (windows_program() && got.starts_with(bom))
                got.erase(0, bom.size());
        }
    } else {
        launch_options options;
        options.link = link_kind::terminal;
        options.columns = c.columns;
        options.arguments = arguments;
        options.environment = locale_of(c);
        program run(folder.path(), options);
        const exit_result ended = run.wait_exit();
        EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
        got = run.output();
        std::erase(got, '\r');
    }
    const std::string kept = kept_file(c.kept_gbk && !utf8 ? c.kept_gbk : c.kept);
    EXPECT_FALSE(kept.empty()) << "no " << SUMDRILL_KEPT_REPORTS << "/" << c.kept;
    const std::string expected = c.kept_gbk && !utf8 ? gbk(kept) : kept;
    if (got != expected) {
        // What it wrote, to look at beside the kept file.
        std::filesystem::create_directories(SUMDRILL_GOT_REPORTS);
        std::ofstream(std::string(SUMDRILL_GOT_REPORTS) + "/" + c.name, std::ios::binary) << got;
    }
    EXPECT_EQ(got, expected) << "what it wrote is in " << SUMDRILL_GOT_REPORTS << "/" << c.name;
}

INSTANTIATE_TEST_SUITE_P(fixture, literal_outputs, testing::ValuesIn(literal_cases), case_name);

// The page of the fixture holds every word as text, and no markup but
// its own.
TEST_F(reports, page_holds_no_markup_of_the_words)
{
    folder.write(fixture_name, fixture_file());
    const std::string html = output_of({"-f", fixture_name, "--report=html"});
    const parsed_page page(html);
    ASSERT_TRUE(page.ok()) << html;
    expect_only_the_pages_own_markup(page);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(student_rows(page).size(), 12u) << html; // 13 records, two of number 300
}

// The rank words of the rules, for scores from 0 to 100.
std::string rank_of(int score)
{
    return score >= 90 ? "SMART" : score >= 80 ? "GOOD" : score >= 70 ? "OK" : score >= 60 ? "PASS" : "TRY AGAIN";
}

// A class whose page is longer than one write of its output (64 KiB):
// every row comes once, in order, and the page ends as a page does.
TEST_F(reports, page_of_many_students_has_every_row_in_order)
{
    std::vector<stored_record> records;
    for (int i = 0; i < 1500; ++i)
        records.push_back({"pupil" + std::to_string(i), 5000 + i, i % 101, "class4"});
    folder.write("class.dat", file_of(records));
    const std::string html = output_of({"-f", "class.dat", "--report=html"});
    ASSERT_GT(html.size(), 3u << 16);
    EXPECT_TRUE(html.ends_with("</table>\n<p class=\"note\">* latest score below 60</p>\n</main>\n</body>\n</html>\n"))
        << html.substr(html.size() - 200);
    const parsed_page page(html);
    ASSERT_TRUE(page.ok());
    const auto rows = student_rows(page);
    ASSERT_EQ(rows.size(), records.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string score = std::to_string(records[i].score);
        const std::string mark = records[i].score < 60 ? "*" : "";
        ASSERT_EQ(rows[i], (std::vector<std::string>{mark, std::to_string(records[i].number), "1", score, score,
                                                      score + ".0", rank_of(records[i].score), records[i].text1,
                                                      "class4"}));
    }
}

// A file that can't be read: one line naming it and why, exit status 1,
// nothing on standard output. The reason is the system's, and differs
// there for the Windows program.
struct unreadable {
    const char* name;
    const char* file;
    const char* native_reason;
};

const unreadable unreadables[] = {
    {"missing_file", "absent.dat", "No such file or directory"},
    {"missing_folder", "absent/class.dat", "No such file or directory"},
    {"a_folder", "sub", "not a regular file"},
};

const char* const outputs[] = {"--export", "--report", "--report=html"};

class unreadable_files : public reports, public testing::WithParamInterface<unreadable> {};

TEST_P(unreadable_files, give_one_line_and_status_1)
{
    std::filesystem::create_directory(folder / "sub");
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        transcript result = run({"-f", GetParam().file, output});
        EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
        EXPECT_EQ(result.out, "");
        const std::string start = "sumdrill: " + std::string(GetParam().file) + ": ";
        if (native_program()) {
            EXPECT_EQ(result.err, start + GetParam().native_reason + "\n");
        }
        EXPECT_TRUE(result.err.starts_with(start) && result.err.size() > start.size() + 1
                    && result.err.find('\n') == result.err.size() - 1)
            << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(files, unreadable_files, testing::ValuesIn(unreadables), case_name);

TEST_F(reports, unreadable_for_its_user)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    folder.write("class.dat", fixture_file());
    std::filesystem::permissions(folder / "class.dat", std::filesystem::perms::none);
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        launch_options options;
        options.unprivileged = true;
        options.arguments = {"-f", "class.dat", output};
        transcript result = run_piped(folder.path(), "", 20s, options);
        EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
        EXPECT_EQ(result.err, "sumdrill: class.dat: Permission denied\n");
    }
}

// Output that reaches nobody is no success: a full disk, or a standard
// output closed at the start, which the null device stood in for (an
// output once wrote there and ended with status 0).
TEST_F(reports, output_that_reaches_nobody_gives_status_1)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    folder.write("class.dat", fixture_file());
    const struct {
        const char* name;
        void (*before_exec)();
        const char* err;
    } cases[] = {
        {"full disk",
         [] {
             const int full = open("/dev/full", O_WRONLY);
             if (full < 0 || dup2(full, STDOUT_FILENO) < 0)
                 _exit(125);
         },
         "sumdrill: standard output: No space left on device\n"},
        {"closed", [] { close(STDOUT_FILENO); }, "sumdrill: standard output: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        for (const char* output : outputs) {
            SCOPED_TRACE(std::string(c.name) + " " + output);
            launch_options options;
            options.arguments = {"-f", "class.dat", output};
            options.before_exec = c.before_exec;
            transcript result = run_piped(folder.path(), "", 20s, options);
            EXPECT_TRUE(result.exit.exited && result.exit.code == 1) << describe(result.exit);
            EXPECT_EQ(result.err, c.err);
        }
    }
}

// A piece shorter than a record at the end is left out, with one line
// that says so; the records before it are all there. An empty file is
// no error: its report says there are no tests.
TEST_F(reports, short_tail_is_left_out_with_a_note)
{
    folder.write("class.dat", fixture_file() + "12345");
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        transcript result = run({"-f", "class.dat", output});
        EXPECT_TRUE(exited_cleanly(result.exit)) << describe(result.exit);
        EXPECT_EQ(result.err, "sumdrill: class.dat: the last 5 bytes are less than a record and were left out\n");
        EXPECT_NE(result.out.find("2147483647"), std::string::npos) << result.out;
    }
    transcript csv = run({"-f", "class.dat", "--export"});
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), static_cast<long>(fixture().size() + 1));
}

// A mean or a median as a school rounds it, half up from the exact
// quotient, always with one decimal: the class's figures and the pupil's
// mean, in the text and on the page.
struct rounding {
    const char* name;
    std::vector<int> scores; // one pupil's
    const char* mean;
    const char* median;
};

std::vector<int> scores_of(std::initializer_list<std::pair<int, int>> runs) // (score, times)
{
    std::vector<int> scores;
    for (auto [score, times] : runs)
        scores.insert(scores.end(), static_cast<std::size_t>(times), score);
    return scores;
}

const rounding roundings[] = {
    {"a_quarter_rounds_up", {84, 51, 64, 90}, "72.3", "74.0"},
    {"a_quarter_below_100", {100, 100, 100, 97}, "99.3", "100.0"},
    {"a_twentieth_that_binary_makes_less", scores_of({{72, 19}, {73, 1}}), "72.1", "72.0"},
    {"a_twentieth_above_0", scores_of({{0, 19}, {1, 1}}), "0.1", "0.0"},
    {"a_whole_number", {100}, "100.0", "100.0"},
    {"an_even_count_with_two_middles", {60, 73}, "66.5", "66.5"},
};

class rounded_figures : public reports, public testing::WithParamInterface<rounding> {};

TEST_P(rounded_figures, are_rounded_half_up_to_one_decimal)
{
    std::vector<stored_record> records;
    for (int score : GetParam().scores)
        records.push_back({"Pupil", 7, score, "4a"});
    folder.write("class.dat", file_of(records));
    const std::string out = output_of({"-f", "class.dat", "--report"});
    const text_report text = read_text_report(out);
    EXPECT_EQ(text.figures.at("Mean score"), GetParam().mean) << out;
    EXPECT_EQ(text.figures.at("Median score"), GetParam().median) << out;
    ASSERT_EQ(text.table.size(), 1u) << out;
    EXPECT_EQ(text.table[0].at(4), GetParam().mean) << out;

    const parsed_page page(output_of({"-f", "class.dat", "--report=html"}));
    const auto rows = student_rows(page);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(5), GetParam().mean);
}

INSTANTIATE_TEST_SUITE_P(means, rounded_figures, testing::ValuesIn(roundings), case_name);

// Two classes and three (the third an empty file): each file's part is
// its own report's, the part of all of them is the report of one file
// that holds them all, the table is each file's table after the file's
// name, and the export is each file's export with the file's name at the
// end of each line.
struct several_files {
    const char* name;
    std::vector<std::string> files;
};

const std::map<std::string, std::vector<stored_record>> classes = {
    {"4a.dat", {{"Wang", 1, 84, "4a"}, {"Li", 2, 51, "4a"}, {"Wang", 1, 64, "4a"}, {"Zhao", 3, 90, "4a"}}},
    {"4b.dat", {{"Sun", 11, 70, "4b"}, {"Zhou", 12, 45, "4b"}, {"Li", 2, 99, "4b"}}},
    {"4c.dat", {}},
};

const several_files several_file_cases[] = {
    {"two", {"4a.dat", "4b.dat"}},
    {"three_one_of_them_empty", {"4a.dat", "4b.dat", "4c.dat"}},
};

class several_record_files : public reports, public testing::WithParamInterface<several_files> {};

TEST_P(several_record_files, have_a_part_each_and_one_of_them_all)
{
    std::vector<std::string> arguments;
    std::vector<stored_record> all;
    for (const std::string& file : GetParam().files) {
        folder.write(file, file_of(classes.at(file)));
        arguments.insert(arguments.end(), {"-f", file});
        all.insert(all.end(), classes.at(file).begin(), classes.at(file).end());
    }
    folder.write("all.dat", file_of(all));
    arguments.push_back("--report");
    const std::string report = output_of(arguments, {{"LC_ALL", "C.UTF-8"}});

    const text_report together = read_text_report(report);
    std::size_t row = 0;
    for (const std::string& file : GetParam().files) {
        SCOPED_TRACE(file);
        const std::string own = output_of({"-f", file, "--report"}, {{"LC_ALL", "C.UTF-8"}});
        EXPECT_EQ(part_of(report, "Record file: " + file), part_of(own, "Record file: " + file)) << report;
        for (std::vector<std::string> cells : read_text_report(own).table) {
            cells.insert(cells.begin(), file);
            ASSERT_LT(row, together.table.size()) << report;
            EXPECT_EQ(together.table[row++], cells);
        }
    }
    EXPECT_EQ(row, together.table.size()) << report;
    const std::string one = output_of({"-f", "all.dat", "--report"}, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(part_of(report, "All files"), part_of(one, "Record file: all.dat")) << report;

    arguments.back() = "--export";
    std::string csv = as_sent(output_of(arguments));
    std::string wanted = "first_word,number,second_word,score,file\r\n";
    for (const std::string& file : GetParam().files) {
        std::string own = as_sent(output_of({"-f", file, "--export"}));
        own.erase(0, own.find("\r\n") + 2);
        for (std::size_t at = 0; (at = own.find("\r\n", at)) != std::string::npos; at += file.size() + 3)
            own.insert(at, "," + file);
        wanted += own;
    }
    if (windows_program()) {
        EXPECT_TRUE(csv.starts_with(bom));
        csv.erase(0, bom.size());
    }
    EXPECT_EQ(csv, wanted);
}

INSTANTIATE_TEST_SUITE_P(classes, several_record_files, testing::ValuesIn(several_file_cases), case_name);

// A warning at the head of the report, text and page, in the teacher's
// language, for each thing a teacher would otherwise miss.
struct warning_case {
    const char* name;
    std::string file; // old.txt
    const char* messages;
    std::string warning;
};

const std::vector<stored_record> old_records = {{"Li", 10, 80, "g3"}, {"Wu", 11, 72, "g3"}, {"Ma", 12, 10, "g3"}};

const warning_case warning_cases[] = {
    {"one_number_two_pupils", file_of({{"王芳", 5005, 90, "4a"}, {"李娜", 5005, 40, "4a"}, {"李娜", 5005, 60, "4a"}}),
     "C", "Student number 5005 has more than one first word: 王芳 (1 test), 李娜 (2 tests)"},
    {"one_number_two_pupils_in_chinese", file_of({{"王芳", 5005, 90, "4a"}, {"李娜", 5005, 40, "4a"}}), "zh_CN.UTF-8",
     "学号 5005 有不止一个姓名：王芳（1 次测试），李娜（1 次测试）"},
    {"a_file_of_the_old_text_mode_program", text_mode(file_of(old_records)), "C",
     "old.txt looks like a file of the old text-mode program: 2 records hold the bytes 0D 0A and 3 scores are "
     "outside 0-100, and its last 2 bytes are less than a record. To read it right, import it first: "
     "sumdrill --file=old.txt.imported --import=old.txt"},
    {"a_file_of_the_old_text_mode_program_in_chinese", text_mode(file_of(old_records)), "zh_CN.UTF-8",
     "old.txt 像是旧版程序以文本方式写的文件：2 条记录含有字节 0D 0A，3 个成绩超出0-100，最后 2 个字节不足一条记录。"
     "请先导入再看：sumdrill --file=old.txt.imported --import=old.txt"},
};

class report_warnings : public reports, public testing::WithParamInterface<warning_case> {};

TEST_P(report_warnings, name_what_they_found)
{
    SKIP_UNLESS_NATIVE_PROGRAM(); // the Windows program's words are in the console's code page
    folder.write("old.txt", GetParam().file);
    const std::vector<environment_entry> locale = {
        {"LC_ALL", std::nullopt}, {"LC_CTYPE", "C.UTF-8"}, {"LC_MESSAGES", GetParam().messages}};
    // The text breaks a long warning to fit its 80 columns, where it
    // may: its words are the page's.
    const std::string text = run({"-f", "old.txt", "--report"}, locale).out;
    auto without_spaces = [](std::string words) {
        std::erase_if(words, [](char c) { return c == ' ' || c == '\n'; });
        return words;
    };
    EXPECT_NE(without_spaces(text).find(
                  without_spaces(std::string(std::string_view(GetParam().messages) == "C" ? "Warnings:" : "注意：")
                                 + GetParam().warning)),
              std::string::npos)
        << text;
    const std::string html = run({"-f", "old.txt", "--report=html"}, locale).out;
    EXPECT_NE(html.find("<li>" + GetParam().warning + "</li>"), std::string::npos) << html;
}

INSTANTIATE_TEST_SUITE_P(files, report_warnings, testing::ValuesIn(warning_cases), case_name);

// The command the warning gives reads the old file right: its report
// has no warning and every record.
TEST_F(reports, import_that_the_warning_gives_reads_the_old_file)
{
    folder.write("old.txt", text_mode(file_of(old_records)));
    transcript imported = run({"--file=old.txt.imported", "--import=old.txt"});
    ASSERT_TRUE(exited_cleanly(imported.exit)) << imported.err;
    const std::string text = output_of({"-f", "old.txt.imported", "--report"});
    EXPECT_EQ(text.find("Warnings:"), std::string::npos) << text;
    EXPECT_EQ(read_text_report(text).figures.at("Tests"), "3") << text;
}

// A word is marked Chinese on the page only when it has Han characters.
TEST_F(reports, page_marks_only_words_with_han_characters_as_chinese)
{
    folder.write("class.dat", file_of({{"Tom", 1, 80, "Latin"}, {"王芳", 2, 80, "中文"}, {"Tom王", 3, 80, "mixed"}}));
    const parsed_page page(output_of({"-f", "class.dat", "--report=html"}));
    std::vector<std::string> languages;
    for (xmlNode* table : page.find("table", "students"))
        for (xmlNode* body : parsed_page::children(table, "tbody"))
            for (xmlNode* row : parsed_page::children(body, "tr")) {
                const auto cells = parsed_page::children(row, "td");
                ASSERT_EQ(cells.size(), 9u);
                languages.push_back(parsed_page::attribute(cells[7], "lang") + "/"
                                    + parsed_page::attribute(cells[8], "lang"));
            }
    EXPECT_EQ(languages, (std::vector<std::string>{"/", "zh/zh", "zh/"}));
}

// The teacher's language is that of the locale's messages: LC_ALL, else
// LC_MESSAGES, else LANG, the first that is set and not empty.
struct language_case {
    const char* name;
    std::vector<environment_entry> environment;
    const char* first_line;
};

const language_case language_cases[] = {
    {"lc_messages", {{"LC_ALL", std::nullopt}, {"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, "班级成绩报告"},
    {"lang_alone", {{"LC_ALL", std::nullopt}, {"LANG", "zh_TW.UTF-8"}}, "班级成绩报告"},
    {"lc_all_before_lc_messages", {{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, "Class report"},
    {"an_empty_lc_all_is_not_set", {{"LC_ALL", ""}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, "班级成绩报告"},
    {"lc_messages_before_lang", {{"LC_ALL", std::nullopt}, {"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "zh_CN.UTF-8"}},
     "Class report"},
    {"none", {{"LC_ALL", std::nullopt}}, "Class report"},
};

class teachers_language : public reports, public testing::WithParamInterface<language_case> {};

TEST_P(teachers_language, is_that_of_the_messages)
{
    SKIP_UNLESS_NATIVE_PROGRAM(); // the Windows program's words are in the console's code page
    folder.write("date.txt", "");
    std::vector<environment_entry> environment = GetParam().environment;
    environment.emplace_back("LC_CTYPE", "C.UTF-8");
    const std::string text = output_of({"--report"}, environment);
    EXPECT_EQ(text.substr(0, text.find('\n')), GetParam().first_line) << text;
}

INSTANTIATE_TEST_SUITE_P(locales, teachers_language, testing::ValuesIn(language_cases), case_name);

TEST_F(reports, empty_file_has_no_tests)
{
    folder.write("date.txt", "");
    const std::string text = output_of({"--report"});
    EXPECT_EQ(text, "Class report\nRecord file: date.txt\nNo tests in the file.\n");
    const std::string html = output_of({"--report=html"});
    const parsed_page page(html);
    ASSERT_TRUE(page.ok());
    expect_only_the_pages_own_markup(page);
    bool says_so = false;
    for (xmlNode* p : page.find("p"))
        says_so = says_so || parsed_page::text_of(p) == "No tests in the file.";
    EXPECT_TRUE(says_so) << html;
    EXPECT_TRUE(page.find("rect", "bar").empty());
}

// 10,000 records, and the last is the only one of its number: its row
// must be there and right, as must the count of students.
TEST_F(reports, last_record_alone_of_its_number_has_its_row)
{
    std::vector<stored_record> records;
    for (int i = 0; i < 9999; ++i)
        records.push_back({"w" + std::to_string(i % 100), 1000 + i % 100, i % 101, "c" + std::to_string(i % 7)});
    records.push_back({"last", 424242, 73, gbk("张三")});
    folder.write("class.dat", file_of(records));

    const text_report text = read_text_report(output_of({"-f", "class.dat", "--report"}));
    EXPECT_EQ(text.figures.at("Tests"), "10000");
    EXPECT_EQ(text.figures.at("Students"), "101");
    ASSERT_FALSE(text.table.empty());
    const bool gbk_console = !utf8_texts();
    EXPECT_EQ(text.table.back(), (std::vector<std::string>{"424242", "1", "73", "73", "73.0", "OK", "last",
                                                           gbk_console ? gbk("张三") : "张三"}));

    const parsed_page page(output_of({"-f", "class.dat", "--report=html"}));
    const auto rows = student_rows(page);
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"", "424242", "1", "73", "73", "73.0", "OK", "last", "张三"}));
    // The first number's rows: 100 tests, i = 0, 100, ..., 9900.
    EXPECT_EQ(rows.front()[1], "1000");
    EXPECT_EQ(rows.front()[2], "100");
}

// On a terminal the chart fills its width, one column short, whatever
// the width.
class terminal_widths : public testing::TestWithParam<unsigned short> {};

TEST_P(terminal_widths, chart_fills_the_terminal)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    scratch_dir folder;
    folder.write("class.dat", fixture_file());
    launch_options options;
    options.link = link_kind::terminal;
    options.columns = GetParam();
    options.arguments = {"-f", "class.dat", "--report"};
    options.environment = {{"LC_ALL", "C.UTF-8"}};
    program run(folder.path(), options);
    const exit_result ended = run.wait_exit();
    EXPECT_TRUE(exited_cleanly(ended)) << describe(ended);
    std::string out = run.output();
    for (std::size_t at; (at = out.find('\r')) != std::string::npos;)
        out.erase(at, 1);
    const text_report got = read_text_report(out);
    ASSERT_EQ(got.chart.size(), 11u) << out;
    std::size_t widest = 0;
    for (const std::string& line : got.chart) {
        std::size_t columns = 0;
        for (unsigned char c : line)
            columns += (c & 0xc0) != 0x80; // one a character: no wide ones here
        widest = std::max(widest, columns);
    }
    EXPECT_EQ(widest, GetParam() - 1u) << out;
}

INSTANTIATE_TEST_SUITE_P(columns, terminal_widths, testing::Values(50, 80, 132));

// The browser builds the page's table and chart, and draws them.
TEST_F(reports, browser_shows_the_table_and_the_chart)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const std::optional<std::string> browser = find_browser();
    if (!browser)
        GTEST_SKIP() << "no chromium on PATH (the README's test command installs Debian's chromium)";
    folder.write("class.dat", fixture_file());
    folder.write("report.html", output_of({"-f", "class.dat", "--report=html"}));

    ASSERT_TRUE(run_browser(*browser, folder, "--dump-dom", (folder / "dom.html").string()))
        << folder.read("browser.log");
    const std::string dom = folder.read("dom.html");
    const parsed_page page(dom);
    ASSERT_TRUE(page.ok()) << dom;
    // As the page's own cells and bars, which the kept page pins.
    const parsed_page kept(kept_file("fixture.html"));
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(student_rows(page), student_rows(kept)) << dom;
    EXPECT_EQ(page.find("rect", "bar").size(), kept.find("rect", "bar").size()) << dom;
    EXPECT_TRUE(page.find("script").empty());

    const std::string shot = (folder / "report.png").string();
    ASSERT_TRUE(run_browser(*browser, folder, "--screenshot=" + shot, (folder / "screenshot.out").string()))
        << folder.read("browser.log");
    const std::optional<picture> seen = look_at(shot);
    ASSERT_TRUE(seen) << "no PNG at " << shot;
    EXPECT_EQ(seen->pixels, 1000u * 1400u);
    EXPECT_GT(seen->colours, 2u);
    // Text, rules and bars cover well over a hundredth of the page.
    EXPECT_GT(seen->unlike_the_first, seen->pixels / 100);
}

} // namespace
