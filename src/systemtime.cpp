#include "systemtime.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "calendar.h"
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

// The real-time clock, read with one system call rather than the C
// library's clock_gettime: the vDSO it calls is for programs that read the
// clock often, and for the one reading made here finding it and faulting its
// pages in costs more than the call it saves. False, with errno set by the
// last call tried, when the clock cannot be read.
static bool read_real_time_clock(timespec *now)
{
	const long realtime = CLOCK_REALTIME;  // syscall() takes its arguments as long
#ifdef SYS_clock_gettime64
	// A 32-bit processor: the call with 64-bit fields, the kernel's
	// __kernel_timespec, keeps instants past 2038. A kernel older than 5.1
	// has only the call with 32-bit ones, and some sandboxes' filters refuse
	// the newer call with EPERM: a reading of the old clock beats none.
	struct {
		int64_t tv_sec, tv_nsec;
	} wide{};
	if (syscall(SYS_clock_gettime64, realtime, &wide) == 0) {
		now->tv_sec = wide.tv_sec;
		now->tv_nsec = static_cast<long>(wide.tv_nsec);
		return true;
	}
	struct {
		long tv_sec, tv_nsec;
	} narrow{};
	if (syscall(SYS_clock_gettime32, realtime, &narrow) != 0)
		return false;
	now->tv_sec = narrow.tv_sec;
	now->tv_nsec = narrow.tv_nsec;
	return true;
#else
	return syscall(SYS_clock_gettime, realtime, now) == 0;
#endif
}

bool GetLocalTime(SYSTEMTIME *st)
{
	timespec now{};

	if (!read_real_time_clock(&now))
		return false;
	*st = local_systemtime(now);
	return true;
}
