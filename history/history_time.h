#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The history's times: the local time with its offset from UTC, to the
// second, as in 2026-12-24T10:15:03+08:00.

inline constexpr std::int64_t seconds_a_day = 86400;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(int year, int month, int day);

// The day of the week of a day of those: 0 for Monday to 6 for Sunday.
// 1970-01-01 was a Thursday.
constexpr std::int64_t weekday_of(std::int64_t day)
{
    return ((day + 3) % 7 + 7) % 7;
}

std::string local_timestamp(std::time_t when);

struct history_time {
    std::int64_t utc_seconds = 0; // since 1970-01-01T00:00:00Z
    std::int64_t local_day = 0;   // the local date, in days_from_civil's days
};

// Nothing for text that is not such a time.
std::optional<history_time> parse_timestamp(std::string_view text);

// The local date of a day, 2026-12-24, and its ISO week, 2026-W52.
std::string date_of(std::int64_t day);
std::string iso_week_of(std::int64_t day);
