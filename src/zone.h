// The local time zone, read by the program itself: zone files (RFC 8536 and
// RFC 9636, `man 5 tzfile`) and POSIX TZ rules (`man 3 tzset`).
#ifndef HORVIT_ZONE_H
#define HORVIT_ZONE_H

#include <stddef.h>
#include <stdint.h>

// When daylight saving starts or ends in a year of a POSIX rule.
struct RuleDate {
	enum Kind : uint8_t { julian, zero_based, month_week_day };
	Kind kind;    // Jn (February 29 never counted), n, or Mm.w.d
	uint8_t month;   // Mm.w.d: 1-12
	uint8_t week;    // Mm.w.d: 1-5, 5 being the last
	uint16_t day;    // Jn: 1-365; n: 0-365; Mm.w.d: the weekday, 0 (Sunday) to 6
	int32_t time;    // seconds after local midnight, -167 h to 167 h
};

// A POSIX rule: standard time, and daylight saving time from `start`
// (read in standard time) to `end` (read in daylight time) every year.
struct Rule {
	int32_t std_offset;  // seconds east of UTC, the opposite of the rule's sign
	int32_t dst_offset;
	bool has_dst;
	RuleDate start, end;
};

// A zone: a zone file's data, checked, left where it was read, or a rule
// alone. Zero-initialised, it is UTC.
struct Zone {
	const unsigned char *times;    // timecnt transition times, big-endian, time_size bytes each
	const unsigned char *indexes;  // timecnt time type indexes
	const unsigned char *types;    // typecnt time types: offset (4 bytes), isdst, abbreviation index
	uint32_t timecnt;
	uint32_t typecnt;
	uint32_t time_size;  // 4 in a version-1 file, else 8
	bool has_rule;       // the file's footer, or TZ's value
	Rule rule;
};

// Reads the zone file in data[0, size) into zone, which then points into
// data; false, and zone unusable, if any check fails.
bool read_zone_file(const unsigned char *data, size_t size, Zone *zone);

// Reads a POSIX rule, text[0, length); false if it is no rule.
bool read_rule(const char *text, size_t length, Rule *rule);

// Seconds east of UTC at instant t (seconds since 1970, UTC) in the zone.
int32_t utc_offset(const Zone &zone, int64_t t);

// The zone TZ names (the system's when TZ is unset), read from its file
// or its rule; UTC when it names none that can be read.
void read_local_zone(Zone *zone);

#endif
