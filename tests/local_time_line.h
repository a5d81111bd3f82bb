// What local_time_at and local_time_in_many_zones share: an instant read
// from SECONDS.NANOSECONDS, and the line each prints for its local time.
// The C library's calls alone, for the static builds on musl.
#ifndef HORVIT_TESTS_LOCAL_TIME_LINE_H
#define HORVIT_TESTS_LOCAL_TIME_LINE_H

#include <stdio.h>
#include <stdlib.h>

#include "systemtime.h"

// The instant that text gives as SECONDS.NANOSECONDS; false if it gives none.
inline bool read_instant(const char *text, timespec *instant)
{
	char *end;
	*instant = timespec{};
	instant->tv_sec = static_cast<time_t>(strtoll(text, &end, 10));
	if (*end == '.')
		instant->tv_nsec = strtol(end + 1, &end, 10);
	return *end == '\0';
}

// Date, weekday and time of day, as the suite's local_time_line writes them.
inline void print_local_time(const SYSTEMTIME &st)
{
	printf("%04d-%02d-%02d %d %02d:%02d:%02d.%03d\n", st.wYear, st.wMonth, st.wDay, st.wDayOfWeek, st.wHour,
	       st.wMinute, st.wSecond, st.wMilliseconds);
}

#endif
