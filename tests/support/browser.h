#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch.h"

// A real browser, headless: Debian's chromium. Returns its path, or
// nothing when there is none.
std::optional<std::string> find_browser();

// Runs the browser on `folder`'s `page` (report.html) in a window of
// `window` ("width,height") with one more switch (`what`), its standard
// output into `out` and its errors into the folder's browser.log, killing
// it after a minute. Returns whether it ended well.
bool run_browser(const std::string& browser, const scratch_dir& folder, const std::string& what,
                 const std::string& out, const std::string& window = "1000,1400",
                 const std::string& page = "report.html");
// The same with several switches.
bool run_browser(const std::string& browser, const scratch_dir& folder, const std::vector<std::string>& switches,
                 const std::string& out, const std::string& window = "1000,1400",
                 const std::string& page = "report.html");

// What a screenshot shows, counted.
struct picture {
    std::size_t pixels = 0;
    std::size_t colours = 0;
    std::size_t unlike_the_first = 0; // pixels of another colour than the top left one
};

// Nothing when `png` is no PNG file.
std::optional<picture> look_at(const std::string& png);
