// POSIX TZ rules (`man 3 tzset`): their grammar, and when daylight saving is in force.
#include "calendar.h"
#include "zone.h"
#include "zone_internal.h"

namespace {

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

}  // namespace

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

int32_t rule_offset(const Rule &rule, int64_t t)
{
	return rule.has_dst && is_daylight_saving(rule, t) ? rule.dst_offset : rule.std_offset;
}
