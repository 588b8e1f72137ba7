#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "quiz/rank.h"
#include "console/encoding.h"
#include "reports/results.h"

// What the text and the HTML report share.

// The chart's bands of scores: 0-9, 10-19, ..., 90-99, and 100 alone.
inline constexpr int band_width = 10;
inline constexpr int band_count = (highest_score - lowest_score) / band_width + 1;

struct band {
    int from;
    int to;
    std::uint64_t tests;
};

std::array<band, band_count> bands_of(const class_results& results);

// Tests by rank word, in the order of `ranks`.
std::array<std::uint64_t, std::size(ranks)> ranks_of(const class_results& results);

// A figure as the reports show it: a whole number as it is, else one
// decimal.
std::string figure(double value);

// A stored word as UTF-8 fit to show: converted as the export converts it,
// with U+FFFD for each control character, which would otherwise reach the
// terminal or the page.
std::string shown_word(std::string_view stored);

// Every word and name reaches the page as text, never as markup.
std::string escaped(std::string_view utf8);

void write_text_report(const class_results& results, text_encoding console, int columns);
// `more` adds what comes after today's sections, before the page's end.
void write_html_report(const class_results& results, const std::function<void(std::string& page)>& more = {});
