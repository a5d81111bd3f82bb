#include "systemtime.h"

SYSTEMTIME local_systemtime(const timespec &instant)
{
	tm local{};
	SYSTEMTIME st{};

	// localtime_r fails only for instants whose year overflows an int;
	// the record then stays zero rather than holding garbage.
	if (!localtime_r(&instant.tv_sec, &local))
		return st;
	st.wYear = static_cast<WORD>(local.tm_year + 1900);
	st.wMonth = static_cast<WORD>(local.tm_mon + 1);
	st.wDayOfWeek = static_cast<WORD>(local.tm_wday);
	st.wDay = static_cast<WORD>(local.tm_mday);
	st.wHour = static_cast<WORD>(local.tm_hour);
	st.wMinute = static_cast<WORD>(local.tm_min);
	st.wSecond = static_cast<WORD>(local.tm_sec);
	// Truncated, never rounded: 999.9 ms is still within this second.
	st.wMilliseconds = static_cast<WORD>(instant.tv_nsec / 1000000);
	return st;
}

void GetLocalTime(SYSTEMTIME *st)
{
	timespec now;

	clock_gettime(CLOCK_REALTIME, &now);
	*st = local_systemtime(now);
}
