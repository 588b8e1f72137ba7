/*
 * Turns moments into the history's time text, reads that text back, and names the date and ISO
 * week of a day. Its common measure is a count of days from 1970-01-01, which days_from_civil
 * makes from a date and civil_from_days takes apart again, so a change to one needs the matching
 * change in the other. The functions keep no state between calls. Parsing yields both the UTC
 * second and the local day, as the two can fall on different dates.
 */
#include "history/history_time.h"

#include <cstdio>

namespace {

struct civil {
    int year;
    int month;
    int day;
};

// Howard Hinnant's algorithms for the days of the civil calendar.
civil civil_from_days(std::int64_t days)
{
    // Moves day 0 to 0000-03-01. With years that start in March, a leap day comes last and shifts
    // no other month.
    days += 719468;
    // An era is 400 years, 146097 days. Division rounds toward zero, so a negative day is first
    // lowered by 146096 to land in the era below.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto of_era = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365. On the era's last day, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399, where a plain division would give 400.
    const unsigned year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const unsigned day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Five months from March take 153 days. Day 31 gives (155 + 2) / 153 = 1, which is April, and
    // below 31 - 155 / 5 + 1 = 1, its first day.
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const auto month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    const auto year = static_cast<int>(static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

// Seconds since 1970 of a broken-down time read as UTC.
std::int64_t seconds_of(const std::tm& time)
{
    return days_from_civil(time.tm_year + 1900, time.tm_mon + 1, time.tm_mday) * seconds_a_day
           + std::int64_t{time.tm_hour} * 3600 + std::int64_t{time.tm_min} * 60 + time.tm_sec;
}

// Reads `count` digits at `at`; -1 when one is not a digit.
int digits(std::string_view text, std::size_t at, std::size_t count)
{
    int value = 0;
    // There is no check of the length here: the caller must know that `at + count` lies within the
    // text.
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::int64_t days_from_civil(int year, int month, int day)
{
    // January and February belong to the March year before.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(y - era * 400);
    const unsigned day_of_year = (153 * static_cast<unsigned>(month > 2 ? month - 3 : month + 9) + 2) / 5
                                 + static_cast<unsigned>(day) - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // For 1970-01-01 the era is 4 and the day in it 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

std::string local_timestamp(std::time_t when)
{
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    localtime_s(&local, &when);
    gmtime_s(&utc, &when);
#else
    localtime_r(&when, &local);
    gmtime_r(&when, &utc);
#endif
    // Both are readings of one moment, so their difference is the offset, also where the two dates
    // differ: 10:15 here and 02:15 in UTC give 480 minutes, +08:00.
    const std::int64_t offset_minutes = (seconds_of(local) - seconds_of(utc)) / 60;
    // The sign is written apart, so hours and minutes are split from the size alone: -210 gives
    // -03:30.
    const std::int64_t away = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  offset_minutes < 0 ? '-' : '+', static_cast<int>(away / 60), static_cast<int>(away % 60));
    return text;
}

std::optional<history_time> parse_timestamp(std::string_view text)
{
    // 2026-12-24T10:15:03+08:00, or 2026-12-24T02:15:03Z for UTC
    const bool utc = text.size() == 20 && text[19] == 'Z';
    // The length is tested first, which keeps the indexes after it, and those given to digits,
    // within the text.
    if ((text.size() != 25 && !utc) || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || (!utc && ((text[19] != '+' && text[19] != '-') || text[22] != ':')))
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    const int offset_hours = utc ? 0 : digits(text, 20, 2);
    const int offset_minutes = utc ? 0 : digits(text, 23, 2);
    // A field with a character that is not a digit came back as -1 and fails here. Second 60 is
    // let through for leap seconds.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0
        || minute > 59 || second < 0 || second > 60 || offset_hours < 0 || offset_minutes < 0)
        return std::nullopt;
    history_time time;
    time.local_day = days_from_civil(year, month, day);
    // The sign covers hours and minutes together. For a time in UTC the character is Z, and the
    // offset 0.
    const std::int64_t offset = (std::int64_t{offset_hours} * 60 + offset_minutes) * 60 * (text[19] == '-' ? -1 : 1);
    // The offset is taken away to get UTC: 10:15:03+08:00 becomes 02:15:03. The local day above
    // stays the date as written.
    time.utc_seconds = time.local_day * seconds_a_day + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second
                       - offset;
    return time;
}

std::string date_of(std::int64_t day)
{
    const civil date = civil_from_days(day);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string iso_week_of(std::int64_t day)
{
    // The ISO week's year is the year of its Thursday.
    const std::int64_t thursday = day - weekday_of(day) + 3;
    const int year = civil_from_days(thursday).year;
    // Counts the Thursdays of the year so far. For 2027-01-01, a Friday, the Thursday is
    // 2026-12-31, 364 days after 1 January, so 364 / 7 + 1 gives 2026-W53.
    const std::int64_t week = (thursday - days_from_civil(year, 1, 1)) / 7 + 1;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-W%02d", year, static_cast<int>(week));
    return text;
}
