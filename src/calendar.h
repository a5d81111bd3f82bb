// The Gregorian calendar, extended before 1582, over days counted from 1 January 1970.
#ifndef HORVIT_CALENDAR_H
#define HORVIT_CALENDAR_H

#include <stdint.h>

constexpr int64_t seconds_per_day = 86400;
// The Gregorian calendar repeats every 400 years, weekdays included.
constexpr int64_t days_per_400_years = 146097;
constexpr int64_t seconds_per_400_years = days_per_400_years * seconds_per_day;

// A day of the Gregorian calendar, extended before 1582.
struct Date {
	int64_t year;
	int month;    // 1-12
	int day;      // 1-31
	int weekday;  // 0 (Sunday) to 6
};

// The date `days` days after 1 January 1970.
Date date_of_day(int64_t days);

// 0 (Sunday) to 6 of a day counted from 1 January 1970, a Thursday.
int weekday(int64_t days);

bool is_leap(int64_t year);

int month_length(int64_t year, int month);

// Days since 1 January 1970 of a date of the Gregorian calendar, before 1582 too.
int64_t days_from_civil(int64_t year, int month, int day);

#endif
