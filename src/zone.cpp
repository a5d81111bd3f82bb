#include "zone.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// --- Zone files -------------------------------------------------------------

constexpr size_t header_size = 44;
// The offsets a zone file may hold: more than -25 h, less than 26 h.
constexpr int32_t min_offset = -89999, max_offset = 93599;

// Bytes not yet read; every read is checked against what is left.
struct Cursor {
	const unsigned char *at;
	size_t left;

	const unsigned char *take(uint64_t n)
	{
		if (n > left)
			return nullptr;
		const unsigned char *taken = at;
		at += n;
		left -= static_cast<size_t>(n);
		return taken;
	}
};

// Big-endian, as the format stores numbers; the compiler makes each one
// load (and a byte swap where the machine is little-endian).
uint32_t be32(const unsigned char *p)
{
	return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint64_t be64(const unsigned char *p)
{
	return uint64_t{p[0]} << 56 | uint64_t{p[1]} << 48 | uint64_t{p[2]} << 40 | uint64_t{p[3]} << 32 |
	       uint64_t{p[4]} << 24 | uint64_t{p[5]} << 16 | uint64_t{p[6]} << 8 | p[7];
}

// Two's complement, as the format stores signed numbers.
int32_t signed32(const unsigned char *p) { return static_cast<int32_t>(be32(p)); }

int64_t time_at(const unsigned char *p, uint32_t time_size)
{
	return time_size == 8 ? static_cast<int64_t>(be64(p)) : signed32(p);
}

struct Header {
	unsigned char version;
	uint32_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

bool read_header(Cursor &in, Header *h)
{
	const unsigned char *p = in.take(header_size);
	if (!p || memcmp(p, "TZif", 4) != 0)
		return false;
	h->version = p[4];
	h->isutcnt = be32(p + 20);
	h->isstdcnt = be32(p + 24);
	h->leapcnt = be32(p + 28);
	h->timecnt = be32(p + 32);
	h->typecnt = be32(p + 36);
	h->charcnt = be32(p + 40);
	return h->version == 0 || h->version == '2' || h->version == '3' || h->version == '4';
}

// At most 30 * 2^32 bytes: no 64-bit overflow, whatever the counts.
uint64_t block_size(const Header &h, uint32_t time_size)
{
	return uint64_t{h.timecnt} * (time_size + 1) + uint64_t{h.typecnt} * 6 + h.charcnt +
	       uint64_t{h.leapcnt} * (time_size + 4) + h.isstdcnt + h.isutcnt;
}

bool counts_are_sound(const Header &h)
{
	return h.typecnt >= 1 && h.charcnt >= 1 && (h.isutcnt == 0 || h.isutcnt == h.typecnt) &&
	       (h.isstdcnt == 0 || h.isstdcnt == h.typecnt);
}

// Times strictly ascending, each with a type; the loop is the reader's
// hottest, so it is made once for each size of time.
template <uint32_t time_size>
bool transitions_are_sound(const Zone &z)
{
	unsigned char highest = 0;
	for (uint32_t i = 0; i < z.timecnt; i++)
		highest = z.indexes[i] > highest ? z.indexes[i] : highest;
	if (highest >= z.typecnt)
		return false;
	int64_t previous = z.timecnt > 0 ? time_at(z.times, time_size) : 0;
	for (uint32_t i = 1; i < z.timecnt; i++) {
		int64_t t = time_at(z.times + size_t{i} * time_size, time_size);
		if (t <= previous)
			return false;
		previous = t;
	}
	return true;
}

bool types_are_sound(const Zone &z, const unsigned char *chars, uint32_t charcnt)
{
	// An abbreviation ends within the characters if it starts at or before
	// their last NUL.
	uint32_t last_nul = charcnt;
	while (last_nul > 0 && chars[last_nul - 1] != '\0')
		last_nul--;
	for (uint32_t i = 0; i < z.typecnt; i++) {
		const unsigned char *type = z.types + size_t{i} * 6;
		int32_t offset = signed32(type);
		unsigned char isdst = type[4], abbreviation = type[5];
		if (offset < min_offset || offset > max_offset || isdst > 1 || abbreviation >= last_nul)
			return false;
	}
	return true;
}

// Leap seconds come after 1970, in order, each one second more or less
// than the last; version 4 may cut the table's start (the first correction
// is then any) and mark its expiry (the last two corrections equal).
bool leap_seconds_are_sound(const unsigned char *leaps, const Header &h, uint32_t time_size)
{
	int64_t previous_time = -1;
	int64_t previous_correction = 0;
	for (uint32_t i = 0; i < h.leapcnt; i++) {
		const unsigned char *leap = leaps + size_t{i} * (time_size + 4);
		int64_t time = time_at(leap, time_size), correction = signed32(leap + time_size);
		int64_t step = correction - previous_correction;
		bool cut_start = h.version == '4' && i == 0;
		bool expiry = h.version == '4' && i > 0 && i == h.leapcnt - 1 && step == 0;
		if (time <= previous_time || (step != 1 && step != -1 && !cut_start && !expiry))
			return false;
		previous_time = time;
		previous_correction = correction;
	}
	return true;
}

// The footer, from version 2 on: a newline, a rule or nothing, a newline.
// What follows is left for later versions of the format.
bool read_footer(Cursor &in, Zone *zone)
{
	const unsigned char *open = in.take(1);
	if (!open || *open != '\n')
		return false;
	size_t length = 0;
	while (length < in.left && in.at[length] != '\n')
		if (in.at[length++] == '\0')
			return false;
	if (length == in.left)
		return false;
	zone->has_rule = length > 0;
	return length == 0 || read_rule(reinterpret_cast<const char *>(in.at), length, &zone->rule);
}

// --- POSIX rules ------------------------------------------------------------

constexpr int32_t hour = 3600;

// Characters not yet read, each read checked against the end.
struct Text {
	const char *at;
	const char *end;

	bool next_is(char c) const { return at < end && *at == c; }
	bool skip(char c)
	{
		if (!next_is(c))
			return false;
		at++;
		return true;
	}
	bool next_is_digit() const { return at < end && *at >= '0' && *at <= '9'; }
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Three or more letters, or in <...> letters, digits, + and -. The name
// itself is never shown: only its shape is checked.
bool read_name(Text &in)
{
	const char *start = in.at;
	if (in.skip('<')) {
		start = in.at;
		while (in.at < in.end && (is_letter(*in.at) || (*in.at >= '0' && *in.at <= '9') ||
					  *in.at == '+' || *in.at == '-'))
			in.at++;
		return in.at - start >= 3 && in.skip('>');
	}
	while (in.at < in.end && is_letter(*in.at))
		in.at++;
	return in.at - start >= 3;
}

// One to `digits` digits, at most `max`.
bool read_number(Text &in, int digits, int32_t max, int32_t *n)
{
	if (!in.next_is_digit())
		return false;
	*n = 0;
	for (int i = 0; i < digits && in.next_is_digit(); i++)
		*n = *n * 10 + (*in.at++ - '0');
	return !in.next_is_digit() && *n <= max;
}

// [+-]hh[:mm[:ss]] in seconds; hh of at most hour_digits digits, at most max_hours.
bool read_clock(Text &in, int hour_digits, int32_t max_hours, int32_t *seconds)
{
	int32_t sign = 1, h, m = 0, s = 0;
	if (in.skip('-'))
		sign = -1;
	else
		in.skip('+');
	if (!read_number(in, hour_digits, max_hours, &h))
		return false;
	if (in.skip(':') && (!read_number(in, 2, 59, &m) || (in.skip(':') && !read_number(in, 2, 59, &s))))
		return false;
	*seconds = sign * (h * hour + m * 60 + s);
	return true;
}

// A UTC offset as POSIX writes it, hours west; returned in seconds east.
bool read_offset(Text &in, int32_t *offset)
{
	int32_t west;
	if (!read_clock(in, 2, 24, &west))
		return false;
	*offset = -west;
	return true;
}

// Jn, n or Mm.w.d, then /time or 02:00.
bool read_date(Text &in, RuleDate *date)
{
	int32_t n;
	date->time = 2 * hour;
	if (in.skip('M')) {
		int32_t month, week, day;
		if (!read_number(in, 2, 12, &month) || month < 1 || !in.skip('.') ||
		    !read_number(in, 1, 5, &week) || week < 1 || !in.skip('.') || !read_number(in, 1, 6, &day))
			return false;
		date->kind = RuleDate::month_week_day;
		date->month = static_cast<uint8_t>(month);
		date->week = static_cast<uint8_t>(week);
		date->day = static_cast<uint16_t>(day);
	} else {
		bool julian = in.skip('J');
		if (!read_number(in, 3, 365, &n) || (julian && n < 1))
			return false;
		date->kind = julian ? RuleDate::julian : RuleDate::zero_based;
		date->day = static_cast<uint16_t>(n);
	}
	return !in.skip('/') || read_clock(in, 3, 167, &date->time);
}

// --- The calendar -----------------------------------------------------------

constexpr int64_t seconds_per_day = 86400;
// The Gregorian calendar repeats every 400 years, weekdays included.
constexpr int64_t days_per_400_years = 146097;
constexpr int64_t seconds_per_400_years = days_per_400_years * seconds_per_day;

int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b < 0); }

// 0 (Sunday) to 6 of a day counted from 1 January 1970, a Thursday.
int weekday(int64_t days) { return static_cast<int>(days - floor_div(days + 4, 7) * 7 + 4); }

bool is_leap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int month_length(int64_t year, int month)
{
	static const unsigned char lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	return lengths[month - 1] + (month == 2 && is_leap(year));
}

// Days since 1 January 1970 of a date of the Gregorian calendar, before 1582 too.
int64_t days_from_civil(int64_t year, int month, int day)
{
	// Counted in 400-year eras from 1 March of year 0, so that February,
	// with the leap day, ends each year.
	year -= month <= 2;
	int64_t era = floor_div(year, 400);
	int64_t year_of_era = year - era * 400;
	int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
	int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
	return era * days_per_400_years + day_of_era - 719468;
}

// --- Daylight saving --------------------------------------------------------

// The instant, in UTC, at which a rule's date falls in a year, read in
// local time at `offset`.
int64_t instant_in_year(const RuleDate &date, int64_t year, int32_t offset)
{
	int64_t day = days_from_civil(year, 1, 1);
	switch (date.kind) {
	case RuleDate::julian:
		day += date.day - 1 + (is_leap(year) && date.day >= 60);
		break;
	case RuleDate::zero_based:
		day += date.day;
		break;
	case RuleDate::month_week_day: {
		int64_t first = days_from_civil(year, date.month, 1);
		int nth = (date.day - weekday(first) + 7) % 7 + 7 * (date.week - 1);
		while (nth >= month_length(year, date.month))
			nth -= 7;
		day = first + nth;
		break;
	}
	}
	return day * seconds_per_day + date.time - offset;
}

// Daylight saving runs from each year's start to the first end at or after
// it: that year's, or, when the year's end comes first (the southern
// hemisphere), a later year's. Seasons that meet or overlap make daylight
// saving all year.
bool is_daylight_saving(const Rule &rule, int64_t t)
{
	// Any instant is brought into 1970-2369, where the arithmetic stays
	// small: the calendar, and so the rule, repeat every 400 years.
	t %= seconds_per_400_years;
	if (t < 0)
		t += seconds_per_400_years;
	int64_t year = date_of_day(t / seconds_per_day).year;
	// A time of up to 167 h moves a change out of its year, by a week at
	// most, so a season that holds t starts at most a year after it and
	// ends at most two years after its own start's year.
	for (int64_t y = year - 3; y <= year + 1; y++) {
		int64_t start = instant_in_year(rule.start, y, rule.std_offset);
		int64_t end = instant_in_year(rule.end, y, rule.dst_offset);
		for (int64_t later = y + 1; end < start && later <= y + 2; later++)
			end = instant_in_year(rule.end, later, rule.dst_offset);
		if (start <= t && t < end)
			return true;
	}
	return false;
}

int32_t rule_offset(const Rule &rule, int64_t t)
{
	return rule.has_dst && is_daylight_saving(rule, t) ? rule.dst_offset : rule.std_offset;
}

int32_t type_offset(const Zone &zone, uint32_t type) { return signed32(zone.types + size_t{type} * 6); }

// --- Reading the zone TZ names ----------------------------------------------

// Room for the largest zone file the reference code reads (about 34 KB); a
// file that fills it is no zone file.
unsigned char zone_bytes[65536];

// Reads the zone file at path; *opened tells whether there was one to open.
bool read_zone_at(const char *path, Zone *zone, bool *opened)
{
	// Never blocks: a FIFO or a device opens at once and is refused below.
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
	*opened = fd >= 0;
	if (fd < 0)
		return false;
	struct stat st;
	size_t size = 0;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < static_cast<off_t>(sizeof zone_bytes)) {
		// One read, unless the file system hands the file over in parts.
		while (size < static_cast<size_t>(st.st_size)) {
			ssize_t n = read(fd, zone_bytes + size, sizeof zone_bytes - size);
			if (n <= 0)
				break;
			size += static_cast<size_t>(n);
		}
	}
	close(fd);
	return size > 0 && size < sizeof zone_bytes && read_zone_file(zone_bytes, size, zone);
}

// A name is looked up under TZDIR, or the system's zones; never a path cut short.
bool read_named_zone(const char *name, Zone *zone, bool *opened)
{
	*opened = false;
	if (name[0] == '/')
		return read_zone_at(name, zone, opened);
	const char *dir = getenv("TZDIR");
	if (!dir || !*dir)
		dir = "/usr/share/zoneinfo";
	static char path[PATH_MAX];
	size_t dir_length = strlen(dir), name_length = strlen(name);
	if (dir_length + 1 + name_length >= sizeof path)
		return false;
	memcpy(path, dir, dir_length);
	path[dir_length] = '/';
	memcpy(path + dir_length + 1, name, name_length + 1);
	return read_zone_at(path, zone, opened);
}

bool read_tz_rule(const char *tz, Zone *zone)
{
	*zone = Zone{};
	zone->has_rule = read_rule(tz, strlen(tz), &zone->rule);
	return zone->has_rule;
}

}  // namespace

bool read_zone_file(const unsigned char *data, size_t size, Zone *zone)
{
	Cursor in{data, size};
	Header h;
	if (!read_header(in, &h))
		return false;
	uint32_t time_size = 4;
	if (h.version != 0) {
		// The 32-bit block is for version-1 readers: skipped, never trusted.
		unsigned char version = h.version;
		if (!in.take(block_size(h, 4)) || !read_header(in, &h) || h.version != version)
			return false;
		time_size = 8;
	}
	const unsigned char *block = in.take(block_size(h, time_size));
	if (!block || !counts_are_sound(h))
		return false;

	*zone = Zone{};
	zone->times = block;
	// The block is known to fit, so these stay within it.
	zone->indexes = zone->times + size_t{h.timecnt} * time_size;
	zone->types = zone->indexes + h.timecnt;
	const unsigned char *chars = zone->types + size_t{h.typecnt} * 6;
	const unsigned char *leaps = chars + h.charcnt;
	zone->timecnt = h.timecnt;
	zone->typecnt = h.typecnt;
	zone->time_size = time_size;
	bool transitions_sound = time_size == 8 ? transitions_are_sound<8>(*zone) : transitions_are_sound<4>(*zone);
	return transitions_sound && types_are_sound(*zone, chars, h.charcnt) &&
	       leap_seconds_are_sound(leaps, h, time_size) && (h.version == 0 || read_footer(in, zone));
}

bool read_rule(const char *text, size_t length, Rule *rule)
{
	Text in{text, text + length};
	*rule = Rule{};
	if (!read_name(in) || !read_offset(in, &rule->std_offset))
		return false;
	if (in.at == in.end)
		return true;
	rule->has_dst = true;
	if (!read_name(in))
		return false;
	rule->dst_offset = rule->std_offset + hour;
	if (!in.next_is(',') && in.at < in.end && !read_offset(in, &rule->dst_offset))
		return false;
	if (in.at == in.end) {
		// A daylight name with no rule: the United States' rule since 2007.
		rule->start = {RuleDate::month_week_day, 3, 2, 0, 2 * hour};
		rule->end = {RuleDate::month_week_day, 11, 1, 0, 2 * hour};
		return true;
	}
	return in.skip(',') && read_date(in, &rule->start) && in.skip(',') && read_date(in, &rule->end) &&
	       in.at == in.end;
}

Date date_of_day(int64_t days)
{
	Date date;
	date.weekday = weekday(days);
	days += 719468;
	int64_t era = floor_div(days, days_per_400_years);
	int64_t day_of_era = days - era * days_per_400_years;
	int64_t year_of_era =
		(day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
	int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
	int64_t month_from_march = (5 * day_of_year + 2) / 153;
	date.day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
	date.month = static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
	date.year = year_of_era + era * 400 + (date.month <= 2);
	return date;
}

int32_t utc_offset(const Zone &zone, int64_t t)
{
	uint32_t n = zone.timecnt, size = zone.time_size;
	if (n == 0 || t >= time_at(zone.times + size_t{n - 1} * size, size)) {
		if (zone.has_rule)
			return rule_offset(zone.rule, t);
		if (n > 0)
			return type_offset(zone, zone.indexes[n - 1]);
		return zone.typecnt > 0 ? type_offset(zone, 0) : 0;
	}
	// Time type 0 before the first transition, as the format says.
	if (t < time_at(zone.times, size))
		return type_offset(zone, 0);
	// The last transition at or before t: times[low] <= t < times[high].
	uint32_t low = 0, high = n - 1;
	while (high - low > 1) {
		uint32_t middle = low + (high - low) / 2;
		if (time_at(zone.times + size_t{middle} * size, size) <= t)
			low = middle;
		else
			high = middle;
	}
	return type_offset(zone, zone.indexes[low]);
}

void read_local_zone(Zone *zone)
{
	const char *tz = getenv("TZ");
	bool found, opened;
	if (!tz)
		found = read_zone_at("/etc/localtime", zone, &opened);
	else if (tz[0] == ':')
		found = read_named_zone(tz + 1, zone, &opened);
	else  // the file first, as other readers do (EST5EDT is a zone file too); a rule if there is none
		found = tz[0] != '\0' && (read_named_zone(tz, zone, &opened) || (!opened && read_tz_rule(tz, zone)));
	if (!found)
		*zone = Zone{};
}
