#include "generated_zones.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>

#include "calendar.h"
#include "zone_file_writer.h"

// Where glibc is known to be wrong, and its instants are left out. Each of
// these is held instead by a case that states the answer (zone_rule_test.cpp,
// zone_file_test.cpp and the files of zones/good):
//
// - A rule before 1970. glibc counts every earlier year's changes from
//   1 January 1970.
// - A rule in a UTC year that its own changes do not decide alone, for
//   glibc looks at that year's start and end and no other: where a change
//   of the year before, the year or the year after falls outside its own UTC
//   year (J365/100 falls in the next, J1/-24 in the one before), or the start
//   and the end come in one order one year and in the other the next (M3.2.0
//   and J70). In such a year glibc is wrong in places, between a change
//   carried past New Year and New Year, from New Year to the first change,
//   and all year round where one season meets or overlaps the next (daylight
//   saving all year, as EST5EDT,0/0,J365/25), and right in others. It is
//   held to where its reading of the year gives the rule's meaning, the
//   seasons of `in_season`; in a year that decides alone, glibc is held to
//   everywhere.
// - A zone file before its first transition, where time type 0 is daylight
//   saving time. glibc takes the first type that is not.
// - A zone file with no transitions and a footer. glibc never reads the
//   footer then, and takes a time type.

namespace {

constexpr int64_t day = 86400;
constexpr int64_t hour = 3600;
// The instants tried: from 1 January of year 1 to 31 December 9999.
constexpr int64_t first_instant = -62135596800;
constexpr int64_t last_instant = 253402214400;

int64_t pick(const Choose &choose, int64_t low, int64_t high)
{
	return low + static_cast<int64_t>(choose(static_cast<uint64_t>(high - low) + 1));
}

bool one_in(const Choose &choose, uint64_t n) { return choose(n) == 0; }

template <typename T>
T one_of(const Choose &choose, std::initializer_list<T> list)
{
	return list.begin()[choose(list.size())];
}

// The calendar is glibc's (timegm, gmtime_r): the reader's own is under test.
int64_t midnight(int64_t year, int month, int day_of_month)
{
	tm date{};
	date.tm_year = static_cast<int>(year - 1900);
	date.tm_mon = month - 1;
	date.tm_mday = day_of_month;
	return timegm(&date);
}

tm utc(int64_t t)
{
	time_t seconds = t;
	tm broken_down{};
	gmtime_r(&seconds, &broken_down);
	return broken_down;
}

int64_t year_of(int64_t t) { return utc(t).tm_year + int64_t{1900}; }

struct RuleDate {
	enum Kind { julian, zero_based, month_week_day } kind;
	int month, week, day;  // Jn and n: day alone
	int32_t time;          // seconds after local midnight
};

struct Rule {
	int32_t std_offset;  // seconds east
	bool has_dst;
	int32_t dst_offset;
	RuleDate start, end;
	std::string std_name, dst_name;  // as written, <...> and all
	std::string text;
};

// When a rule's date falls in a year, at a UTC offset.
int64_t change_in_year(const RuleDate &date, int64_t year, int32_t offset)
{
	int64_t midnight_of_day = 0;
	switch (date.kind) {
	case RuleDate::julian: {
		bool leap = midnight(year, 3, 1) - midnight(year, 2, 1) == 29 * day;
		midnight_of_day = midnight(year, 1, date.day + (leap && date.day >= 60));
		break;
	}
	case RuleDate::zero_based:
		midnight_of_day = midnight(year, 1, 1 + date.day);
		break;
	case RuleDate::month_week_day: {
		int64_t first = midnight(year, date.month, 1);
		int64_t length = (midnight(year, date.month + 1, 1) - first) / day;
		int64_t nth = (date.day - utc(first).tm_wday + 7) % 7 + 7 * (date.week - 1);
		while (nth >= length)
			nth -= 7;
		midnight_of_day = first + nth * day;
		break;
	}
	}
	return midnight_of_day + date.time - offset;
}

// The instant in the years 1 to 9999 where a rule stands as at t: the
// calendar, and so a rule, repeat every 400 years.
int64_t within_the_years_tried(int64_t t)
{
	const int64_t cycle = seconds_per_400_years;
	if (t < first_instant)
		return t + (first_instant - t + cycle - 1) / cycle * cycle;
	if (t > last_instant)
		return t - (t - last_instant + cycle - 1) / cycle * cycle;
	return t;
}

// Whether daylight saving time is in force at t: each year's season runs
// from its start to that year's end or, where the end comes first in the
// year, to a later year's. Seasons that meet or overlap run on.
bool in_season(const Rule &rule, int64_t t)
{
	if (!rule.has_dst)
		return false;
	int64_t year = year_of(t);
	for (int64_t y = year - 3; y <= year + 2; y++) {
		int64_t start = change_in_year(rule.start, y, rule.std_offset);
		int64_t end = change_in_year(rule.end, y, rule.dst_offset);
		for (int64_t later = y + 1; end < start && later <= y + 3; later++)
			end = change_in_year(rule.end, later, rule.dst_offset);
		if (start <= t && t < end)
			return true;
	}
	return false;
}

// Whether the changes of a UTC year decide it alone: each change of the
// year before, the year and the year after falls within its own UTC year,
// never at the other's instant, and the start comes before the end in all
// three or after it in all three.
bool year_decides_alone(const Rule &rule, int64_t year)
{
	int order = 0;
	for (int64_t y = year - 1; y <= year + 1; y++) {
		int64_t start = change_in_year(rule.start, y, rule.std_offset);
		int64_t end = change_in_year(rule.end, y, rule.dst_offset);
		int this_order = start < end ? 1 : -1;
		if (year_of(start) != y || year_of(end) != y || start == end || (order != 0 && this_order != order))
			return false;
		order = this_order;
	}
	return true;
}

// Whether glibc gives the rule's offset at t: it looks at the start and the
// end of t's UTC year alone, and before 1970 at 1970's (see the top).
bool glibc_reads_rule_right_at(const Rule &rule, int64_t t)
{
	if (!rule.has_dst)
		return true;
	int64_t year = year_of(t);
	if (year < 1970)
		return false;
	if (year_decides_alone(rule, year))
		return true;
	int64_t start = change_in_year(rule.start, year, rule.std_offset);
	int64_t end = change_in_year(rule.end, year, rule.dst_offset);
	bool glibc_daylight = start > end ? t < end || t >= start : start <= t && t < end;
	return glibc_daylight == in_season(rule, t);
}

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// [+-]hh[:mm[:ss]], written in one of the ways the grammar allows; POSIX
// writes no sign in the time of a change, RFC 9636's extension may.
std::string clock_text(const Choose &choose, int32_t seconds, bool may_sign = true)
{
	std::string text = seconds < 0 ? "-" : may_sign && one_in(choose, 4) ? "+" : "";
	int32_t magnitude = seconds < 0 ? -seconds : seconds;
	int h = magnitude / 3600, m = magnitude / 60 % 60, s = magnitude % 60;
	text += h < 10 && one_in(choose, 4) ? two_digits(h) : std::to_string(h);
	if (m != 0 || s != 0 || one_in(choose, 4))
		text += ":" + two_digits(m);
	if (s != 0 || (m != 0 && one_in(choose, 4)))
		text += ":" + two_digits(s);
	return text;
}

// Seconds within +-limit_hours, often on the hour or the quarter.
int32_t clock_seconds(const Choose &choose, int32_t limit_hours)
{
	const int32_t limit = limit_hours * 3600 + 59 * 60 + 59;
	switch (choose(4)) {
	case 0:
		return static_cast<int32_t>(pick(choose, -limit_hours, limit_hours)) * 3600;
	case 1:
		return static_cast<int32_t>(pick(choose, -limit_hours * 4, limit_hours * 4)) * 900;
	case 2:
		return one_of(choose, {-limit, limit, 0});
	default:
		return static_cast<int32_t>(pick(choose, -limit, limit));
	}
}

std::string zone_name(const Choose &choose)
{
	static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
	static const char quoted[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
	bool is_quoted = one_in(choose, 2);
	std::string name;
	for (int64_t i = 0, n = pick(choose, 3, 6); i < n; i++)
		name += is_quoted ? quoted[choose(sizeof quoted - 1)] : letters[choose(sizeof letters - 1)];
	return is_quoted ? "<" + name + ">" : name;
}

// POSIX's rules, or with RFC 9636's extension: hours of -167 to 167 in the
// times of the changes.
RuleDate rule_date(const Choose &choose, bool extended)
{
	RuleDate d{};
	switch (choose(3)) {
	case 0:
		d.kind = RuleDate::julian;
		d.day = one_in(choose, 2) ? one_of(choose, {1, 59, 60, 365}) : static_cast<int>(pick(choose, 1, 365));
		break;
	case 1:
		d.kind = RuleDate::zero_based;
		d.day = one_in(choose, 2) ? one_of(choose, {0, 58, 59, 364, 365}) : static_cast<int>(pick(choose, 0, 365));
		break;
	default:
		d.kind = RuleDate::month_week_day;
		d.month = static_cast<int>(pick(choose, 1, 12));
		d.week = one_in(choose, 2) ? 5 : static_cast<int>(pick(choose, 1, 4));
		d.day = static_cast<int>(pick(choose, 0, 6));
	}
	d.time = 2 * hour;
	if (one_in(choose, 3))
		return d;
	if (extended)
		d.time = clock_seconds(choose, 167);
	else
		d.time = std::abs(clock_seconds(choose, 23));
	return d;
}

// A change in the first days of January, made early enough to fall in the
// December before, or in the last days of December, late enough to fall in
// the January after: a season that crosses New Year either way.
RuleDate new_year_date(const Choose &choose, bool january)
{
	RuleDate d{};
	d.kind = one_of(choose, {RuleDate::julian, RuleDate::zero_based, RuleDate::month_week_day});
	if (d.kind == RuleDate::month_week_day) {
		d.month = january ? 1 : 12;
		d.week = january ? 1 : 5;
		d.day = static_cast<int>(pick(choose, 0, 6));
	} else {
		d.day = january ? static_cast<int>(pick(choose, d.kind == RuleDate::julian, 2))
				: static_cast<int>(pick(choose, 363, 365));
	}
	d.time = static_cast<int32_t>(january ? pick(choose, -167 * hour, 0) : pick(choose, 0, 167 * hour));
	return d;
}

std::string date_text(const Choose &choose, const RuleDate &d, bool extended)
{
	std::string text;
	switch (d.kind) {
	case RuleDate::julian:
		text = "J" + std::to_string(d.day);
		break;
	case RuleDate::zero_based:
		text = std::to_string(d.day);
		break;
	case RuleDate::month_week_day:
		text = "M" + std::to_string(d.month) + "." + std::to_string(d.week) + "." + std::to_string(d.day);
		break;
	}
	if (d.time != 2 * hour || one_in(choose, 4))
		text += "/" + clock_text(choose, d.time, extended);
	return text;
}

Rule make_rule(const Choose &choose, bool extended)
{
	Rule r{};
	// Each choice in its own statement: the order in which the operands of
	// one expression are made is the compiler's, and the suite's and the
	// fuzzers' compilers must make the same rule of a number.
	int32_t std_west = clock_seconds(choose, 24);
	r.std_offset = -std_west;
	r.std_name = zone_name(choose);
	r.text = r.std_name + clock_text(choose, std_west);
	r.has_dst = !one_in(choose, 4);
	if (!r.has_dst)
		return r;
	r.dst_name = zone_name(choose);
	r.text += r.dst_name;
	r.dst_offset = r.std_offset + static_cast<int32_t>(hour);
	if (one_in(choose, 2)) {
		int32_t dst_west = clock_seconds(choose, 24);
		r.dst_offset = -dst_west;
		r.text += clock_text(choose, dst_west);
	}
	if (extended && one_in(choose, 5)) {
		r.start = new_year_date(choose, one_in(choose, 2));
		r.end = new_year_date(choose, one_in(choose, 2));
	} else {
		r.start = rule_date(choose, extended);
		r.end = rule_date(choose, extended);
	}
	const std::string start = date_text(choose, r.start, extended);
	r.text += "," + start + "," + date_text(choose, r.end, extended);
	return r;
}

// Just before and at each change of the rule in the years given.
void add_rule_instants(const Rule &rule, const std::vector<int64_t> &years, std::vector<int64_t> &instants)
{
	if (!rule.has_dst)
		return;
	for (int64_t year : years)
		for (int64_t change :
		     {change_in_year(rule.start, year, rule.std_offset), change_in_year(rule.end, year, rule.dst_offset)})
			instants.insert(instants.end(), {change - 1, change});
}

// Five years in a row from `from` (a leap year among them, and the ends of
// years that begin on every weekday in time), and the century years 2000,
// a leap year, and 2100, a common one.
std::vector<int64_t> years_to_try(int64_t from) { return {from, from + 1, from + 2, from + 3, from + 4, 2000, 2100}; }

GeneratedZone generate_rule(const Choose &choose)
{
	Rule rule = make_rule(choose, true);
	GeneratedZone zone;
	zone.rule = rule.text;
	zone.about = "a rule";
	add_rule_instants(rule, years_to_try(pick(choose, 1968, 2400)), zone.instants);
	for (int i = 0; i < 10; i++)
		zone.instants.push_back(pick(choose, midnight(1900, 1, 1), midnight(2500, 1, 1)));
	auto glibc_wrong_at = [&](int64_t t) { return !glibc_reads_rule_right_at(rule, t); };
	zone.instants.erase(std::remove_if(zone.instants.begin(), zone.instants.end(), glibc_wrong_at), zone.instants.end());
	return zone;
}

// Abbreviations, some of them within others: "EST" is also the end of "CEST".
const char *const designations[] = {"LMT", "UTC", "CEST", "CET", "EST", "+0545", "-03", "+1030", "NZDT", "IST"};

TimeType time_type(const Choose &choose, const std::string &chars)
{
	TimeType type{};
	switch (choose(3)) {
	case 0:
		type.offset = static_cast<int32_t>(pick(choose, -12 * 4, 14 * 4)) * 900;
		break;
	case 1:
		type.offset = one_of(choose, {-89999, 93599, 0, -1, 1});
		break;
	default:
		type.offset = static_cast<int32_t>(pick(choose, -89999, 93599));
	}
	type.isdst = static_cast<uint8_t>(choose(2));
	// Anywhere up to the last NUL: the start of an abbreviation, or within one.
	type.abbreviation = static_cast<uint8_t>(choose(chars.size()));
	return type;
}

// Transition times strictly ascending, each within 32 bits in a version-1 file.
std::vector<int64_t> transition_times(const Choose &choose, size_t count, bool version_1)
{
	const int64_t low = version_1 ? INT32_MIN : midnight(1800, 1, 1);
	const int64_t high = version_1 ? INT32_MAX : midnight(2200, 1, 1);
	std::vector<int64_t> times;
	// zic's first transition in some files: the big bang.
	if (!version_1 && count > 0 && one_in(choose, 8))
		times.push_back(-(int64_t{1} << 59));
	int64_t t = pick(choose, low, version_1 ? 0 : midnight(2100, 1, 1));
	while (times.size() < count && t <= high) {
		times.push_back(t);
		const int64_t step = one_of(choose, {int64_t{1}, day, 200 * day, 20 * 365 * day});
		const int64_t steps = pick(choose, 1, 3);
		t += step * steps + pick(choose, 0, day);
	}
	return times;
}

// Leap seconds at the ends of UTC months from 1972, each one second more or
// less; in version 4 the table may start cut short (any first correction) and
// end with its expiry (the last correction repeated).
std::vector<std::pair<int64_t, int32_t>> leap_seconds(const Choose &choose, char version)
{
	std::vector<std::pair<int64_t, int32_t>> leaps;
	if (one_in(choose, 2))
		return leaps;
	int64_t month = pick(choose, 6, 40 * 12);  // months after January 1972
	int32_t correction = 0;
	bool cut = version == '4' && one_in(choose, 3);
	for (int64_t i = 0, n = pick(choose, 1, 6); i < n; i++) {
		int32_t next = correction + (one_in(choose, 3) ? -1 : 1);
		if (i == 0 && cut)
			next = static_cast<int32_t>(pick(choose, -10, 40));
		leaps.push_back({midnight(1972, static_cast<int>(month + 1), 1) + correction, next});
		correction = next;
		month += pick(choose, 1, 24);
	}
	if (version == '4' && one_in(choose, 3))
		leaps.push_back({midnight(1972, static_cast<int>(month + 1), 1) + correction, correction});
	return leaps;
}

// glibc's time type before the first transition: the first that is not
// daylight saving time, or type 0 if all are.
size_t glibc_first_type(const Block &b)
{
	for (size_t i = 0; i < b.types.size(); i++)
		if (!b.types[i].isdst)
			return i;
	return 0;
}

GeneratedZone generate_file(const Choose &choose)
{
	ZoneFile z;
	z.version = one_of(choose, {'\0', '2', '3', '4'});
	const bool version_1 = z.version == '\0';
	Block &b = z.block;
	for (int64_t i = 0, n = pick(choose, 1, 4); i < n; i++) {
		b.chars += designations[choose(std::size(designations))];
		b.chars += '\0';
	}
	size_t typecnt = one_in(choose, 5) ? 1 : static_cast<size_t>(one_in(choose, 8) ? pick(choose, 9, 255) : pick(choose, 2, 8));
	while (b.types.size() < typecnt)
		b.types.push_back(time_type(choose, b.chars));
	size_t timecnt = 0;
	switch (choose(6)) {
	case 0:
		break;
	case 1:
		timecnt = 1;
		break;
	case 2:
		timecnt = static_cast<size_t>(pick(choose, 21, 400));
		break;
	default:
		timecnt = static_cast<size_t>(pick(choose, 2, 20));
	}
	b.times = transition_times(choose, timecnt, version_1);
	for (size_t i = 0; i < b.times.size(); i++)
		b.indexes.push_back(static_cast<uint8_t>(choose(b.types.size())));
	b.leaps = leap_seconds(choose, z.version);

	std::optional<Rule> footer;
	if (!version_1 && !one_in(choose, 4)) {
		footer = make_rule(choose, z.version >= '3');
		z.footer = footer->text;
		// The type after the last transition agrees with the rule: its
		// offset, whether it is daylight saving time, and its abbreviation,
		// the rule's name without its <>.
		if (!b.times.empty()) {
			bool dst = in_season(*footer, within_the_years_tried(b.times.back()));
			std::string name = dst ? footer->dst_name : footer->std_name;
			if (name[0] == '<')
				name = name.substr(1, name.size() - 2);
			size_t at = b.chars.find(name + '\0');
			if (at == std::string::npos) {
				at = b.chars.size();
				b.chars += name + '\0';
			}
			TimeType agreeing{dst ? footer->dst_offset : footer->std_offset, dst, static_cast<uint8_t>(at)};
			auto same = [&](const TimeType &t) {
				return t.offset == agreeing.offset && t.isdst == agreeing.isdst &&
				       t.abbreviation == agreeing.abbreviation;
			};
			auto found = std::find_if(b.types.begin(), b.types.end(), same);
			if (found == b.types.end())
				found = b.types.insert(b.types.end(), agreeing);
			b.indexes.back() = static_cast<uint8_t>(found - b.types.begin());
		}
	}
	if (one_in(choose, 3))
		b.isstdcnt = b.isutcnt = static_cast<uint32_t>(b.types.size());
	// The 32-bit block is for readers of version 1: the same data when it
	// fits, else none, as zic writes it.
	auto fits_in_32_bits = [](int64_t t) { return t >= INT32_MIN && t <= INT32_MAX; };
	if (!version_1 && !std::all_of(b.times.begin(), b.times.end(), fits_in_32_bits))
		z.block32 = Block{{}, {}, {b.types[0]}, b.chars, {}, 0, 0};

	GeneratedZone zone;
	zone.file = zone_file_bytes(z);
	zone.about = "a zone file of version " + std::string(1, version_1 ? '1' : z.version) + ", " +
		     std::to_string(b.times.size()) + " transitions, " + std::to_string(b.types.size()) + " types, " +
		     std::to_string(b.leaps.size()) + " leap seconds, " +
		     (version_1 ? "no footer" : footer ? "footer " + z.footer : "an empty footer");

	std::vector<int64_t> &instants = zone.instants;
	for (int64_t t : b.times)
		instants.insert(instants.end(), {t - 1, t});
	instants.insert(instants.end(), {first_instant, last_instant});
	int64_t from = b.times.empty() ? midnight(1900, 1, 1) : std::clamp(b.times.front(), first_instant, last_instant);
	int64_t to = b.times.empty() ? midnight(2100, 1, 1) : std::clamp(b.times.back(), first_instant, last_instant);
	for (int i = 0; i < 10; i++)
		instants.push_back(pick(choose, from - 50 * 365 * day, to + 50 * 365 * day));
	if (footer) {
		int64_t last_year = b.times.empty() ? 1970 : std::max(year_of(to), int64_t{1970});
		add_rule_instants(*footer, years_to_try(last_year), instants);
	}
	auto glibc_wrong_at = [&](int64_t t) {
		if (t < first_instant || t > last_instant)
			return true;
		if (b.times.empty() || t < b.times.front())
			return (b.times.empty() && footer) || glibc_first_type(b) != 0;
		if (t >= b.times.back() && footer)
			return !glibc_reads_rule_right_at(*footer, t);
		return false;
	};
	instants.erase(std::remove_if(instants.begin(), instants.end(), glibc_wrong_at), instants.end());
	return zone;
}

}  // namespace

Choose numbered_choices(uint64_t number)
{
	auto random = std::make_shared<std::mt19937_64>(number);
	return [random](uint64_t n) { return n <= 1 ? 0 : (*random)() % n; };
}

Choose choices_from_bytes(const uint8_t *data, size_t size)
{
	auto at = std::make_shared<size_t>(0);
	return [=](uint64_t n) {
		uint64_t value = 0;
		for (uint64_t range = 1; range != 0 && range < n && *at < size; range <<= 8)
			value = value << 8 | data[(*at)++];
		return n <= 1 ? 0 : value % n;
	};
}

GeneratedZone generate_zone(const Choose &choose) { return one_in(choose, 2) ? generate_rule(choose) : generate_file(choose); }
