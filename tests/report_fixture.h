#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/csv.h"
#include "support/driver.h"
#include "support/records.h"
#include "support/report_runs.h"

// What the tests of the export and the class report share: the program run
// on a class's file of its own.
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
