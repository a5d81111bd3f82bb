// The Gregorian calendar: days since 1970 to dates and back, leap years, weekdays.
#include "calendar.h"

namespace {

// Rounds down for a positive b, where / alone rounds toward zero: -1 over 7 gives -1, not 0, so
// days before 1970 work too.
int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b < 0); }

}  // namespace

// Day 0 gives 4, Thursday; day -5 gives -5 + 7 + 4 = 6, Saturday.
int weekday(int64_t days) { return static_cast<int>(days - floor_div(days + 4, 7) * 7 + 4); }

bool is_leap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int month_length(int64_t year, int month)
{
	static const unsigned char lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	return lengths[month - 1] + (month == 2 && is_leap(year));
}

int64_t days_from_civil(int64_t year, int month, int day)
{
	// Counted in 400-year eras from 1 March of year 0, so that February,
	// with the leap day, ends each year.
	year -= month <= 2;
	int64_t era = floor_div(year, 400);
	int64_t year_of_era = year - era * 400;
	// (153 * m + 2) / 5 is the days before month m, March being 0: 31 for April, 61 for May.
	int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
	int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
	return era * days_per_400_years + day_of_era - 719468;
}

Date date_of_day(int64_t days)
{
	Date date;
	date.weekday = weekday(days);
	days += 719468;
	int64_t era = floor_div(days, days_per_400_years);
	int64_t day_of_era = days - era * days_per_400_years;
	// Takes out the leap days before dividing. The last term keeps an era's final day, 146096, in
	// year 399: 145999 / 365, not 146000 / 365.
	int64_t year_of_era =
		(day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
	int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
	// Inverts the month formula: day 30 gives 0, March; day 31 gives 1, April.
	int64_t month_from_march = (5 * day_of_year + 2) / 153;
	date.day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
	date.month = static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
	date.year = year_of_era + era * 400 + (date.month <= 2);
	return date;
}
