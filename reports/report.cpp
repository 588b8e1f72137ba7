#include "reports/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "reports/history_report.h"
#include "reports/report_parts.h"
#include "console/words.h"

std::array<band, band_count> bands_of(const class_results& results)
{
    std::array<band, band_count> bands{};
    for (int i = 0; i < band_count; ++i) {
        bands[i].from = lowest_score + i * band_width;
        bands[i].to = std::min(bands[i].from + band_width - 1, highest_score);
    }
    for (int score = lowest_score; score <= highest_score; ++score)
        bands[(score - lowest_score) / band_width].tests += results.by_score[score - lowest_score];
    return bands;
}

std::array<std::uint64_t, std::size(ranks)> ranks_of(const class_results& results)
{
    std::array<std::uint64_t, std::size(ranks)> counts{};
    for (int score = lowest_score; score <= highest_score; ++score) {
        const std::string_view word = rank_word(score);
        for (std::size_t i = 0; i < std::size(ranks); ++i)
            if (word == ranks[i].word)
                counts[i] += results.by_score[score - lowest_score];
    }
    return counts;
}

std::string figure(double value)
{
    char text[32];
    if (value == std::floor(value))
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string shown_word(std::string_view stored)
{
    std::string shown;
    for_each_code_point(word_as_utf8(stored), [&shown](char32_t point) {
        const bool control = point < 0x20 || (point >= 0x7f && point < 0xa0);
        append_utf8(shown, control ? 0xfffd : point);
    });
    return shown;
}

int print_report(report_format format, text_encoding console, int columns, const std::string& history)
{
    class_results results;
    const reading outcome = read_class_results(results);
    history_sections past(outcome.ok ? history : std::string());
    past.gather();
    if (outcome.ok) {
        if (format == report_format::html) {
            write_html_report(results, [&past](std::string& page) { past.write_html(page); });
        } else {
            write_text_report(results, console, columns);
            past.write_text(console);
        }
    }
    const int status = finish_report(outcome);
    return std::max(status, past.finish());
}
