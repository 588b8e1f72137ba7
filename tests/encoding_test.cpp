/*
 * Checks which encoding the program picks from its locale, and that words in GBK, GB18030 or UTF-8
 * come through it unharmed. The codeset table calls encoding_of_codeset directly; the other tests
 * start the program in a scratch folder through run_piped, with chosen environment, arguments and
 * input, and compare its output or its record file byte by byte. Cases that need a locale made by
 * localedef ask missing_locale first and are skipped without it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/encoding.h"
#include "support/cases.h"
#include "support/driver.h"
#include "support/records.h"
#include "support/texts.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

using ::test_cases::PrintTo;

struct codeset_case {
    const char* name;
    const char* codeset;
    std::optional<text_encoding> encoding; // nothing: the default given
};

class codeset : public testing::TestWithParam<codeset_case> {};

TEST_P(codeset, gives_its_texts)
{
    // Both defaults are tried, because one alone could agree by chance: BIG5 must give GBK under
    // the first and UTF-8 under the second, while GB2312 must give GBK under both.
    for (text_encoding otherwise : {text_encoding::gbk, text_encoding::utf8}) {
        SCOPED_TRACE(otherwise == text_encoding::gbk ? "default GBK" : "default UTF-8");
        EXPECT_EQ(encoding_of_codeset(GetParam().codeset, otherwise), GetParam().encoding.value_or(otherwise));
    }
}

// Letter case does not count but the whole name does, so GBK2 is not GBK. GB2312 gives GBK, which
// contains it, while GB18030 is kept apart for its four-byte characters.
INSTANTIATE_TEST_SUITE_P(
    names, codeset,
    testing::Values(codeset_case{"utf8", "UTF-8", text_encoding::utf8},
                    codeset_case{"utf8_lower_case", "utf-8", text_encoding::utf8},
                    codeset_case{"gbk", "GBK", text_encoding::gbk}, codeset_case{"gbk_lower_case", "gbk", text_encoding::gbk},
                    codeset_case{"gb2312", "GB2312", text_encoding::gbk},
                    codeset_case{"gb18030", "Gb18030", text_encoding::gb18030},
                    codeset_case{"ascii", "ANSI_X3.4-1968", std::nullopt},
                    codeset_case{"latin1", "ISO-8859-1", std::nullopt}, codeset_case{"big5", "BIG5", std::nullopt},
                    codeset_case{"gbk_prefix", "GBK2", std::nullopt}, codeset_case{"empty", "", std::nullopt}),
    case_name);

// The texts a run should show. GB18030 has no value of its own, since its locale is expected to
// show the GBK texts; build_default is settled by SUMDRILL_TEST_ENCODING when the test runs.
enum class expected_texts { gbk, utf8, build_default };

struct environment_case {
    const char* name;
    std::vector<environment_entry> environment;
    expected_texts texts;
    std::vector<const char*> generated; // locales that only localedef makes
};

class environment : public testing::TestWithParam<environment_case> {};

// Only the character type counts, and LC_ALL over LC_CTYPE over LANG, as
// setlocale reads them; a locale that can't be set is the build's default.
TEST_P(environment, chooses_the_texts)
{
    launch_options options;
    // LC_ALL starts without a value, since one from the tester's own shell would outrank the LANG
    // or LC_CTYPE under test. A case that sets LC_ALL adds its entry after this one.
    options.environment = {{"LC_ALL", std::nullopt}};
    for (const char* locale : GetParam().generated)
        if (std::string missing = missing_locale(locale); !missing.empty())
            GTEST_SKIP() << missing;
    // glibc looks for compiled locales in the folder that LOCPATH names, here the one made for the
    // tests.
    options.environment.emplace_back("LOCPATH", SUMDRILL_TEST_LOCALES);
    options.environment.insert(options.environment.end(), GetParam().environment.begin(),
                               GetParam().environment.end());
    const bool utf8 = GetParam().texts == expected_texts::utf8
                      || (GetParam().texts == expected_texts::build_default
                          && std::string_view(SUMDRILL_TEST_ENCODING) == "UTF-8");

    scratch_dir folder;
    // 1 shows the rules and 0 leaves, so the menu is printed before and after them. The rules
    // screen is what tells the encodings apart.
    transcript run = run_piped(folder.path(), "1\n0\n", 10s, options);
    EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << describe(run.exit);
    EXPECT_EQ(run.out, menu_screen() + rules_screen(utf8) + menu_screen());
    EXPECT_EQ(run.err, "");
}

// The strongest variable that is set decides alone, even when its locale is missing: LC_CTYPE
// xx_XX.ISO-8859-1 gives the default although LANG names UTF-8. Of a missing locale just the
// codeset UTF-8 is believed, with or without dash and modifier; xx_XX.GBK gives the default, and
// so does UTF-16, which merely starts alike. An empty LC_ALL counts as unset.
INSTANTIATE_TEST_SUITE_P(
    locales, environment,
    testing::Values(
        environment_case{"nothing_set", {}, expected_texts::build_default, {}},
        environment_case{"lang_utf8", {{"LANG", "C.UTF-8"}}, expected_texts::utf8, {}},
        environment_case{"lang_c", {{"LANG", "C"}}, expected_texts::build_default, {}},
        environment_case{"lc_ctype_over_lang", {{"LANG", "C"}, {"LC_CTYPE", "C.UTF-8"}}, expected_texts::utf8, {}},
        environment_case{"lc_ctype_c_over_lang_utf8", {{"LANG", "C.UTF-8"}, {"LC_CTYPE", "C"}},
                         expected_texts::build_default, {}},
        environment_case{"lc_all_over_lc_ctype_and_lang",
                         {{"LANG", "C.UTF-8"}, {"LC_CTYPE", "C.UTF-8"}, {"LC_ALL", "C"}},
                         expected_texts::build_default, {}},
        environment_case{"lc_all_utf8_over_the_rest", {{"LANG", "C"}, {"LC_CTYPE", "C"}, {"LC_ALL", "C.UTF-8"}},
                         expected_texts::utf8, {}},
        environment_case{"other_categories_do_not_count", {{"LC_MESSAGES", "C.UTF-8"}, {"LC_NUMERIC", "C.UTF-8"}},
                         expected_texts::build_default, {}},
        environment_case{"missing_locale", {{"LANG", "xx_XX.ISO-8859-1"}}, expected_texts::build_default, {}},
        environment_case{"missing_lc_all_over_a_good_lang", {{"LANG", "C.UTF-8"}, {"LC_ALL", "xx_XX.ISO-8859-1"}},
                         expected_texts::build_default, {}},
        // A locale not made here that names UTF-8, as ssh passes on
        // LANG from another machine, is the UTF-8 of the terminal.
        environment_case{"missing_locale_named_utf8", {{"LANG", "zh_TW.UTF-8"}}, expected_texts::utf8, {}},
        environment_case{"missing_locale_named_utf8_in_lower_case_without_dash", {{"LC_CTYPE", "en_US.utf8"}},
                         expected_texts::utf8, {}},
        environment_case{"missing_locale_named_utf8_with_a_modifier", {{"LC_ALL", "sr_RS.UTF-8@latin"}},
                         expected_texts::utf8, {}},
        environment_case{"missing_lc_all_named_utf8_over_lang_c", {{"LANG", "C"}, {"LC_ALL", "xx_XX.UTF-8"}},
                         expected_texts::utf8, {}},
        environment_case{"an_empty_lc_all_is_not_set", {{"LC_ALL", ""}, {"LANG", "xx_XX.UTF-8"}},
                         expected_texts::utf8, {}},
        environment_case{"missing_lc_ctype_not_utf8_over_lang_named_utf8",
                         {{"LANG", "xx_XX.UTF-8"}, {"LC_CTYPE", "xx_XX.ISO-8859-1"}}, expected_texts::build_default, {}},
        environment_case{"missing_locale_named_gbk", {{"LANG", "xx_XX.GBK"}}, expected_texts::build_default, {}},
        environment_case{"missing_locale_of_a_longer_codeset", {{"LANG", "xx_XX.UTF-16"}},
                         expected_texts::build_default, {}},
        environment_case{"missing_locale_that_is_only_a_codeset", {{"LC_CTYPE", "UTF-8"}}, expected_texts::utf8, {}},
        environment_case{"missing_locale_without_a_codeset", {{"LANG", "xx_XX"}}, expected_texts::build_default, {}},
        environment_case{"zh_cn_gbk", {{"LANG", "zh_CN.GBK"}}, expected_texts::gbk, {"zh_CN.GBK"}},
        environment_case{"zh_cn_gb18030", {{"LC_CTYPE", "zh_CN.GB18030"}}, expected_texts::gbk, {"zh_CN.GB18030"}},
        environment_case{"zh_cn_gb2312", {{"LC_ALL", "zh_CN"}}, expected_texts::gbk, {"zh_CN"}},
        environment_case{"zh_cn_utf8", {{"LANG", "zh_CN.UTF-8"}}, expected_texts::utf8, {"zh_CN.UTF-8"}},
        environment_case{"zh_cn_gbk_under_lc_ctype_utf8", {{"LANG", "zh_CN.GBK"}, {"LC_CTYPE", "zh_CN.UTF-8"}},
                         expected_texts::utf8, {"zh_CN.GBK", "zh_CN.UTF-8"}}),
    case_name);

// In a locale of its own the program still stores words as typed, and
// reads numbers as in C.
struct word_case {
    const char* name;
    const char* locale;
    // Whether the words are typed in UTF-8 or in GBK; it must agree with the locale's codeset.
    bool utf8;
};

class words_in_locale : public testing::TestWithParam<word_case> {};

TEST_P(words_in_locale, are_stored_as_typed)
{
    if (std::string missing = missing_locale(GetParam().locale); !missing.empty())
        GTEST_SKIP() << missing;
    launch_options options;
    options.environment = {{"LC_ALL", GetParam().locale}, {"LOCPATH", SUMDRILL_TEST_LOCALES}};
    // Both names hold the byte A0, and the GBK one 85 as well, which some character sets count as
    // blanks. A program that split its input there would take the rest of the name for the number.
    const std::string name = GetParam().utf8 ? "李\xC2\xA0伟" : gbk("李伟") + "\xA0\x85";

    scratch_dir folder;
    // A test of wrong answers only, then the student information.
    std::string typed = "2\n";
    // One wrong answer for each of the 30 questions, which makes the score 0 in the record
    // expected below.
    for (int answer = 0; answer < 30; ++answer)
        typed += "x\n";
    typed += name + " 7 " + name + "\n0\n";
    transcript run = run_piped(folder.path(), typed, 10s, options);
    EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << describe(run.exit);
    const auto records = parse_records(folder.read("date.txt"));
    // Stops here when there is no record, since front() of an empty vector is undefined.
    ASSERT_TRUE(records && records->size() == 1) << run.out;
    EXPECT_EQ(records->front(), (stored_record{name, 7, 0, name}));
}

INSTANTIATE_TEST_SUITE_P(locales, words_in_locale,
                         testing::Values(word_case{"zh_cn_gbk", "zh_CN.GBK", false},
                                         word_case{"zh_cn_utf8", "zh_CN.UTF-8", true}),
                         case_name);

// A word typed in GB18030, 张𠀀, whose 𠀀 (95 32 82 36) is a four-byte
// character, is itself in the export and the page (UTF-8), and in the
// text report in the encoding of the teacher's console.
struct gb18030_word_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* locale;
    // The bytes to find, with the separators around them, so that a word with a character lost or
    // added at either end does not match.
    std::string shown;
};

// The second and fourth bytes of 𠀀, 32 and 36, are also the ASCII digits 2 and 6. Code that takes
// characters as one or two bytes long would cut it apart and leave stray digits.
const std::string gb18030_word = "\xD5\xC5\x95\x32\x82\x36";

class gb18030_word_in : public testing::TestWithParam<gb18030_word_case> {};

TEST_P(gb18030_word_in, reads_as_itself)
{
    // C.UTF-8 is not among the locales made by localedef, so that row runs without asking.
    if (std::string_view(GetParam().locale).starts_with("zh_CN"))
        if (std::string missing = missing_locale(GetParam().locale); !missing.empty())
            GTEST_SKIP() << missing;
    scratch_dir folder;
    folder.write("class.dat", file_of({{gb18030_word, 4711, 70, "x"}}));
    launch_options options;
    options.arguments = GetParam().arguments;
    options.arguments.insert(options.arguments.end(), {"-f", "class.dat"});
    options.environment = {{"LC_ALL", GetParam().locale}, {"LOCPATH", SUMDRILL_TEST_LOCALES}};
    transcript run = run_piped(folder.path(), "", 10s, options);
    EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << describe(run.exit) << "\n" << run.err;
    // Looks for the word alone, as the rest of the report is not at issue here. The output is
    // shown in hex because its bytes may not be readable in the tester's terminal.
    EXPECT_NE(run.out.find(GetParam().shown), std::string::npos) << hex(run.out);
}

// The export and the page are UTF-8 even under a GB18030 locale, while the text report follows the
// locale. In GBK the four bytes of 𠀀 become a single question mark, and 张 before it stays whole.
INSTANTIATE_TEST_SUITE_P(
    outputs, gb18030_word_in,
    testing::Values(gb18030_word_case{"export", {"--export"}, "zh_CN.GB18030", "\r\n张𠀀,4711,x,70\r\n"},
                    gb18030_word_case{"page", {"--report=html"}, "zh_CN.GB18030", ">张𠀀<"},
                    gb18030_word_case{"report_in_gb18030", {"--report"}, "zh_CN.GB18030", " " + gb18030_word + " "},
                    gb18030_word_case{"report_in_utf8", {"--report"}, "C.UTF-8", " 张𠀀 "},
                    // GBK has no 𠀀.
                    gb18030_word_case{"report_in_gbk", {"--report"}, "zh_CN.GBK", " " + gbk("张") + "? "}),
    case_name);

// A file of several chunks, exported by several workers at once, whose
// words are GBK and GB18030 (four-byte characters too): every byte of the
// CSV is the words in UTF-8, in the file's order. A conversion whose state
// one worker spoils for another shows here as U+FFFD, a lost character or
// a crash.
TEST(words_in_export, of_many_chunks_are_every_byte_themselves)
{
    // The bytes stored, then the same word in UTF-8. One-, two- and four-byte characters are
    // mixed, up to U+10FFFF, the last code point, so that a conversion has to keep its place among
    // different lengths.
    const std::vector<std::pair<std::string, std::string>> words = {
        {"\xCD\xF5", "王"},
        {gb18030_word, "张𠀀"},
        {"\xC0\xEE\xC3\xF7", "李明"},
        {"\x81\x30\x84\x36", "¥"},
        {"\x90\x30\x81\x30\xB3\xC2", "𐀀陈"},
        {"Wang\xCD\xF5", "Wang王"},
        {"\xE3\x32\x9A\x35\xBE\xB2", "\U0010FFFF静"},
    };
    std::vector<stored_record> records;
    std::string wanted = "first_word,number,second_word,score\r\n";
    for (int i = 0; i < 23000; ++i) {
        // The second word moves on once in three records, so the pairs vary: record 0 has words 0
        // and 0, record 7 has words 0 and 2. The rising number i shows a chunk that is out of
        // order.
        const auto& first = words[static_cast<std::size_t>(i) % words.size()];
        const auto& second = words[static_cast<std::size_t>(i / 3) % words.size()];
        // A record holds the score before the second word, while the CSV line below has it last.
        records.push_back({first.first, i, i % 101, second.first});
        wanted += first.second + "," + std::to_string(i) + "," + second.second + "," + std::to_string(i % 101)
                  + "\r\n";
    }
    // The Windows program's CSV also starts with a byte order mark, EF BB BF.
    if (windows_program()) // the driver hands on each CR LF as LF
        wanted = "\xEF\xBB\xBF" + std::regex_replace(wanted, std::regex("\r\n"), "\n");
    scratch_dir folder;
    folder.write("class.dat", file_of(records));
    launch_options options;
    options.arguments = {"-f", "class.dat", "--export"};
    transcript run = run_piped(folder.path(), "", 60s, options);
    ASSERT_TRUE(run.exit.exited && run.exit.code == 0) << describe(run.exit) << "\n" << run.err;
    // The sizes must agree before mismatch runs, because it is given no end for wanted and would
    // read past a shorter one.
    ASSERT_EQ(run.out.size(), wanted.size());
    const auto differs = std::mismatch(run.out.begin(), run.out.end(), wanted.begin()).first;
    const auto at = static_cast<std::size_t>(differs - run.out.begin());
    // Prints 40 bytes from the first difference, where comparing the strings directly would print
    // 23000 lines twice.
    EXPECT_EQ(at, run.out.size()) << "differs at: " << run.out.substr(at, 40) << "\nwanted: " << wanted.substr(at, 40);
}

} // namespace
