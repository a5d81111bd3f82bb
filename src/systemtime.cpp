#include "systemtime.h"

#include "zone.h"

SYSTEMTIME local_systemtime(const timespec &instant)
{
	// The zone is read once, at the first call.
	static Zone zone;
	static bool zone_read;
	if (!zone_read) {
		read_local_zone(&zone);
		zone_read = true;
	}
	return systemtime_in(zone, instant);
}

SYSTEMTIME systemtime_in(const Zone &zone, const timespec &instant)
{
	constexpr int64_t seconds_per_day = 86400;
	// Far beyond the years a SYSTEMTIME holds, and far from overflow.
	constexpr int64_t far = int64_t{1} << 50;
	SYSTEMTIME st{};
	int64_t t = instant.tv_sec;
	if (t < -far || t > far)
		return st;
	int64_t local = t + utc_offset(zone, t);
	int64_t days = local / seconds_per_day - (local % seconds_per_day < 0);
	int64_t second_of_day = local - days * seconds_per_day;
	Date date = date_of_day(days);
	// Outside the years a SYSTEMTIME holds the record stays zero rather
	// than holding a year cut short.
	if (date.year < 0 || date.year > 65535)
		return st;
	st.wYear = static_cast<WORD>(date.year);
	st.wMonth = static_cast<WORD>(date.month);
	st.wDayOfWeek = static_cast<WORD>(date.weekday);
	st.wDay = static_cast<WORD>(date.day);
	st.wHour = static_cast<WORD>(second_of_day / 3600);
	st.wMinute = static_cast<WORD>(second_of_day / 60 % 60);
	st.wSecond = static_cast<WORD>(second_of_day % 60);
	// Truncated, never rounded: 999.9 ms is still within this second.
	st.wMilliseconds = static_cast<WORD>(instant.tv_nsec / 1000000);
	return st;
}

void GetLocalTime(SYSTEMTIME *st)
{
	timespec now{};

	clock_gettime(CLOCK_REALTIME, &now);
	*st = local_systemtime(now);
}
