// The report line and the local time of day, as the tests read them.
#ifndef HORVIT_TESTS_TIME_OF_DAY_H
#define HORVIT_TESTS_TIME_OF_DAY_H

#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "systemtime.h"

constexpr long ms_per_day = 24L * 60 * 60 * 1000;

// Milliseconds since local midnight.
long ms_of_day(const SYSTEMTIME &st);

// The milliseconds since midnight that a report line gives, when it is exactly
// HH:MM:SS.mmm with every field in range followed by line_end; nothing otherwise.
std::optional<long> parse_report(const std::string &text, const std::string &line_end);

// The suite's own C library (glibc) set, while this lives, to the zone TZ
// names, or the system's when there is none. The children the suite starts
// inherit its TZ, so it is put back afterwards.
class GlibcZone {
public:
	explicit GlibcZone(const std::optional<std::string> &tz);
	~GlibcZone();
	GlibcZone(const GlibcZone &) = delete;
	GlibcZone &operator=(const GlibcZone &) = delete;

	SYSTEMTIME local_time(const timespec &instant) const;
	long utc_offset(time_t t) const;  // seconds east

private:
	std::optional<std::string> saved_;
};

// The local times of instants as glibc converts them in the zone TZ names.
std::vector<SYSTEMTIME> glibc_local_times(const std::vector<timespec> &instants,
					  const std::optional<std::string> &tz);
SYSTEMTIME glibc_local_time(const timespec &instant, const std::optional<std::string> &tz);

// An instant as local_time_at takes it: SECONDS.NANOSECONDS.
std::string instant_text(const timespec &instant);

// The line local_time_at prints for a local time: date, weekday, time of day.
std::string local_time_line(const SYSTEMTIME &st);

// Whether `t` lies from `first` to `last` going forward on the 24-hour dial:
// a run that spans midnight reads a `t` smaller than `first`.
bool between_on_dial(long first, long t, long last);

#endif
