#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/driver.h"

// A test of the teacher's outputs: a folder of its own, and the program
// run in it through pipes.
class report_runs : public testing::Test {
protected:
    scratch_dir folder;

    // In the test's locale (support/command.h), unless `environment` says
    // otherwise.
    transcript run(std::vector<std::string> arguments, std::vector<environment_entry> environment = {});

    // Runs an output that must succeed, and gives what it wrote.
    std::string output_of(std::vector<std::string> arguments, std::vector<environment_entry> environment = {});
};
