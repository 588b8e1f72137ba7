/*
 * Runs the program in the fixture's folder and returns its transcript, or just its output once
 * exit and error text are checked.
 */
#include "support/report_runs.h"

#include <chrono>
#include <utility>

using namespace std::chrono_literals;

transcript report_runs::run(std::vector<std::string> arguments, std::vector<environment_entry> environment)
{
    launch_options options;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    return run_piped(folder.path(), "", 20s, std::move(options));
}

std::string report_runs::output_of(std::vector<std::string> arguments, std::vector<environment_entry> environment)
{
    transcript result = run(std::move(arguments), std::move(environment));
    // EXPECT rather than ASSERT, whose plain return does not compile in a function returning a
    // value.
    EXPECT_TRUE(exited_cleanly(result.exit)) << describe(result.exit) << "\n" << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
}

