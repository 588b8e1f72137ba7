#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/browser.h"
#include "support/cases.h"
#include "support/driver.h"
#include "support/fixture.h"

// The pages pass axe-core's accessibility rules, run in the browser the
// tests use, with no violation: each page as the program writes it, axe
// put in just before its end, its findings written into the page, which
// the browser then gives back whole.

namespace {

using namespace std::chrono_literals;
using ::test_cases::PrintTo;

// Each violation: the rule, and every element it found, with why.
const char* const run_axe = R"(<script>
axe.run(document).then(function (results) {
  var found = results.violations.map(function (rule) {
    return rule.id + ': ' + rule.help + '\n' + rule.nodes.map(function (node) {
      return '  ' + node.target.join(' ') + ': ' + node.failureSummary.replace(/\n/g, ' ');
    }).join('\n');
  });
  var out = document.createElement('pre');
  out.id = 'axe-findings';
  out.textContent = 'axe ' + results.passes.length + ' passed\n' + found.join('\n');
  document.body.appendChild(out);
});
</script>)";

struct page_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* locale;
    void (*prepare)(scratch_dir&);
};

void fixture_class(scratch_dir& folder)
{
    folder.write("class.dat", fixture_file());
}

void class_with_history(scratch_dir& folder)
{
    folder.write("class.dat", "");
    folder.write("history.csv", file_bytes(std::filesystem::path(SUMDRILL_HISTORY_FILES) / "class.csv"));
}

void two_classes(scratch_dir& folder)
{
    folder.write("class.dat", fixture_file());
    folder.write("other.dat", fixture_file());
}

// A class whose history gives the mastery model's sections and fact maps.
void class_with_mastery(scratch_dir& folder)
{
    folder.write("date.txt", "");
    folder.write("class.csv", file_bytes(std::filesystem::path(SUMDRILL_MASTERY_FILES) / "class.csv"));
}

class accessible_page : public testing::TestWithParam<page_case> {};

TEST_P(accessible_page, has_no_violation_of_axe_rules)
{
    SKIP_UNLESS_NATIVE_PROGRAM();
    const std::optional<std::string> browser = find_browser();
    if (!browser)
        GTEST_SKIP() << "no chromium on PATH (Debian package chromium)";
    const std::string axe = file_bytes(SUMDRILL_AXE);
    if (axe.empty())
        GTEST_SKIP() << "no axe-core at " << SUMDRILL_AXE << " (npm install --prefix build/axe axe-core@4)";

    scratch_dir folder;
    GetParam().prepare(folder);
    launch_options options;
    options.arguments = GetParam().arguments;
    options.environment = {{"LC_ALL", GetParam().locale}};
    const transcript run = run_piped(folder.path(), "", 20s, options);
    ASSERT_TRUE(exited_cleanly(run.exit)) << describe(run.exit) << run.err;
    const std::size_t end = run.out.rfind("</body>");
    ASSERT_NE(end, std::string::npos) << run.out;
    folder.write("report.html", run.out.substr(0, end) + "<script>" + axe + "</script>" + run_axe + run.out.substr(end));

    const std::string dumped = (folder / "dumped.html").string();
    ASSERT_TRUE(run_browser(*browser, folder, std::vector<std::string>{"--dump-dom", "--virtual-time-budget=30000"}, dumped))
        << file_bytes(folder / "browser.log");
    const std::string dom = file_bytes(dumped);
    const std::string start = "<pre id=\"axe-findings\">";
    const std::size_t at = dom.find(start);
    ASSERT_NE(at, std::string::npos) << "axe wrote no findings\n" << file_bytes(folder / "browser.log");
    const std::string findings = dom.substr(at + start.size(), dom.find("</pre>", at) - at - start.size());
    // The rules that passed are counted, so that a run of no rules at all
    // can't pass.
    EXPECT_TRUE(findings.ends_with(" passed\n")) << findings;
    EXPECT_EQ(findings.find("axe 0 passed"), std::string::npos) << findings;
}

const page_case page_cases[] = {
    {"class_page", {"--report=html", "-f", "class.dat"}, "C.UTF-8", fixture_class},
    {"class_page_in_chinese", {"--report=html", "-f", "class.dat"}, "zh_CN.UTF-8", fixture_class},
    // A part for each file, and one for all of them.
    {"page_of_two_files", {"--report=html", "-f", "class.dat", "-f", "other.dat"}, "C.UTF-8", two_classes},
    {"class_page_with_fact_maps", {"--report=html", "--history=class.csv"}, "C.UTF-8", class_with_mastery},
    {"one_pupils_page", {"--report=html", "--history=class.csv", "--student=104"}, "C.UTF-8", class_with_mastery},
    {"one_pupils_page_in_chinese", {"--report=html", "--history=class.csv", "--student=104"}, "zh_CN.UTF-8",
     class_with_mastery},
    {"class_page_with_history", {"--report=html", "-f", "class.dat", "--history=history.csv"}, "C.UTF-8",
     class_with_history},
};

INSTANTIATE_TEST_SUITE_P(pages, accessible_page, testing::ValuesIn(page_cases), case_name);

} // namespace
