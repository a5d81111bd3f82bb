// Stands in for the Windows local-time query (SYSTEMTIME, GetLocalTime) where there is no Windows API.
#ifndef HORVIT_SYSTEMTIME_H
#define HORVIT_SYSTEMTIME_H

#include <stdint.h>
#include <time.h>

typedef uint16_t WORD;

struct SYSTEMTIME {
	WORD wYear;
	WORD wMonth;
	WORD wDayOfWeek;
	WORD wDay;
	WORD wHour;
	WORD wMinute;
	WORD wSecond;
	WORD wMilliseconds;
};

struct Zone;

// The local time of an instant in the zone TZ names.
SYSTEMTIME local_systemtime(const timespec &instant);

// The local time of an instant in a given zone.
SYSTEMTIME systemtime_in(const Zone &zone, const timespec &instant);

// The local time now: one reading of the real-time clock. Unlike Windows',
// the reading can fail (a sandbox may refuse the call): then false, with
// errno saying why, and *st untouched.
bool GetLocalTime(SYSTEMTIME *st);

#endif
