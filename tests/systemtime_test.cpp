// The local-time record for fixed instants: the clock's conversion, with no
// clock involved, through local_time_at, the helper built with the program's
// own zone reader for each Linux platform.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "behaviour_table.h"
#include "systemtime.h"
#include "time_of_day.h"

namespace {

class LocalTimeAt : public testing::TestWithParam<Platform> {
protected:
	// Runs the platform's local_time_at on one instant for each case, with
	// the case's environment; returns what each printed.
	std::vector<Outcome> convert(const std::vector<std::pair<Environment, std::string>> &cases) const
	{
		const Platform &p = GetParam();
		std::vector<Launch> launches;
		for (const auto &[env, instant] : cases) {
			Launch l = p.launch(p.beside("local_time_at"), {instant});
			l.env.insert(l.env.end(), env.begin(), env.end());
			launches.push_back(l);
		}
		return p.run_all(launches);
	}
};

struct Instant {
	const char *tz;
	time_t seconds;
	long nanoseconds;
	SYSTEMTIME expected;  // year, month, weekday, day, hour, minute, second, ms
};

TEST_P(LocalTimeAt, ConvertsFixedInstants)
{
	const Instant cases[] = {
		// Midnight, leading zeros, and the last instant of a day and a year.
		{"UTC", 1767225600, 0, {2026, 1, 4, 1, 0, 0, 0, 0}},
		{"UTC", 1767251109, 42000000, {2026, 1, 4, 1, 7, 5, 9, 42}},
		{"UTC", 1767225599, 999999999, {2025, 12, 3, 31, 23, 59, 59, 999}},
		// Milliseconds are truncated, never rounded up into the next second.
		{"UTC", 1767225599, 999500000, {2025, 12, 3, 31, 23, 59, 59, 999}},
		{"UTC", 1767225600, 999999, {2026, 1, 4, 1, 0, 0, 0, 0}},
		// Leap days, the years 1900, 2000 and 2100, and the calendar's ends.
		{"UTC", 951782400, 0, {2000, 2, 2, 29, 0, 0, 0, 0}},
		{"UTC", -2203891200, 0, {1900, 3, 4, 1, 0, 0, 0, 0}},
		{"UTC", 4107542400, 0, {2100, 3, 1, 1, 0, 0, 0, 0}},
		{"UTC", -62167219200, 0, {0, 1, 6, 1, 0, 0, 0, 0}},
		{"UTC", 2005949145599, 0, {65535, 12, 2, 31, 23, 59, 59, 0}},
		// Beyond the years a SYSTEMTIME holds, the record stays zero.
		{"UTC", -62167219201, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
		{"UTC", 2005949145600, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
		{"UTC", LLONG_MAX, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
		// Whole, half and three-quarter hour offsets.
		{"JST-9", 1781524800, 0, {2026, 6, 1, 15, 21, 0, 0, 0}},
		{"Asia/Kolkata", 1781524800, 500000000, {2026, 6, 1, 15, 17, 30, 0, 500}},
		{"Asia/Kathmandu", 1781524800, 500000000, {2026, 6, 1, 15, 17, 45, 0, 500}},
		{":Europe/Paris", 1781524800, 0, {2026, 6, 1, 15, 14, 0, 0, 0}},
		// A zone nobody knows falls back to UTC.
		{"Nowhere/Atlantis", 1781524800, 0, {2026, 6, 1, 15, 12, 0, 0, 0}},
		// Leap seconds are not counted: the system clock does not count them.
		{"right/UTC", 1781524800, 0, {2026, 6, 1, 15, 12, 0, 0, 0}},
		// A right/ zone's transitions count them, so its changes come 27 s
		// late. (Where its data ends moves with each release of tzdata; the
		// empty-footer file below shows the last type holding after it.)
		{"right/Europe/Paris", 1774746026, 0, {2026, 3, 0, 29, 2, 0, 26, 0}},
		{"right/Europe/Paris", 1774746027, 0, {2026, 3, 0, 29, 3, 0, 27, 0}},
		// Daylight saving starts: 01:59:59.999, then 03:00:00.000.
		{"America/New_York", 1772953199, 999000000, {2026, 3, 0, 8, 1, 59, 59, 999}},
		{"America/New_York", 1772953200, 0, {2026, 3, 0, 8, 3, 0, 0, 0}},
		{"EST5EDT,M3.2.0,M11.1.0", 1772953199, 999000000, {2026, 3, 0, 8, 1, 59, 59, 999}},
		{"EST5EDT,M3.2.0,M11.1.0", 1772953200, 0, {2026, 3, 0, 8, 3, 0, 0, 0}},
		// Daylight saving ends: 01:59:59.999, then 01:00:00.000 again.
		{"America/New_York", 1793512799, 999000000, {2026, 11, 0, 1, 1, 59, 59, 999}},
		{"America/New_York", 1793512800, 0, {2026, 11, 0, 1, 1, 0, 0, 0}},
		{"EST5EDT,M3.2.0,M11.1.0", 1793512799, 999000000, {2026, 11, 0, 1, 1, 59, 59, 999}},
		{"EST5EDT,M3.2.0,M11.1.0", 1793512800, 0, {2026, 11, 0, 1, 1, 0, 0, 0}},
		// A half-hour shift, both ways.
		{"Australia/Lord_Howe", 1775314799, 999000000, {2026, 4, 0, 5, 1, 59, 59, 999}},
		{"Australia/Lord_Howe", 1775314800, 0, {2026, 4, 0, 5, 1, 30, 0, 0}},
		{"Australia/Lord_Howe", 1791041399, 999000000, {2026, 10, 0, 4, 1, 59, 59, 999}},
		{"Australia/Lord_Howe", 1791041400, 0, {2026, 10, 0, 4, 2, 30, 0, 0}},
	};
	std::vector<std::pair<Environment, std::string>> launches;
	for (const Instant &c : cases)
		launches.push_back({{{"TZ", c.tz}}, instant_text({c.seconds, c.nanoseconds})});
	std::vector<Outcome> outcomes = convert(launches);
	for (size_t i = 0; i < std::size(cases); ++i) {
		SCOPED_TRACE(std::string("TZ=") + cases[i].tz + " at " + launches[i].second);
		EXPECT_EQ(outcomes[i].exit_status, 0) << outcomes[i].err;
		EXPECT_EQ(outcomes[i].out, local_time_line(cases[i].expected));
	}
}

// Offsets east of UTC, for cases easier to state so: the rules glibc gets
// wrong, the choice of zone, the grammar of rules, the unusual zone files.
struct Offset {
	Environment env;
	time_t seconds;
	int offset;
};

constexpr int h = 3600;
// Instants, UTC.
constexpr time_t jan_2026 = 1768478400;  // 2026-01-15 12:00
constexpr time_t jul_2026 = 1784116800;  // 2026-07-15 12:00
constexpr time_t new_year_2026 = 1767225600;

Environment tz(const std::string &value) { return {{"TZ", value}}; }

const std::string zones = std::string(SOURCE_DIR) + "/tests/zones";

// A name under dir that makes the path, dir/name, `length` characters long:
// "./" steps, and a second slash if need be, in front of `name`.
std::string padded_name(const std::string &dir, const std::string &name, size_t length)
{
	size_t padding = length - dir.size() - 1 - name.size();
	std::string steps;
	for (size_t i = 0; i < padding / 2; i++)
		steps += "./";
	return steps + (padding % 2 ? "/" : "") + name;
}

TEST_P(LocalTimeAt, AppliesTheRightOffset)
{
	const std::string kathmandu = "Asia/Kathmandu", dir = "/usr/share/zoneinfo";
	const Offset cases[] = {
		// Which zone: empty is UTC; a colon names only a file; TZDIR, when
		// set and not empty, is where names are looked up; `..` is allowed.
		{tz(""), jan_2026, 0},
		{tz(":"), jan_2026, 0},
		{tz(":JST-9"), jan_2026, 0},
		{tz(":../zoneinfo/Asia/Kathmandu"), jan_2026, 5 * h + 45 * 60},
		{{{"TZ", ":kathmandu"}, {"TZDIR", zones + "/good"}}, jan_2026, 5 * h + 45 * 60},
		{{{"TZ", ":Asia/Tokyo"}, {"TZDIR", zones + "/good"}}, jan_2026, 0},
		{{{"TZ", "Asia/Tokyo"}, {"TZDIR", ""}}, jan_2026, 9 * h},
		// A path that does not fit PATH_MAX with its NUL is not tried, not
		// cut short (to Asia/Kathmandu here).
		{tz(":" + padded_name(dir, kathmandu, PATH_MAX - 1)), jan_2026, 5 * h + 45 * 60},
		{tz(":" + padded_name(dir, kathmandu + "x", PATH_MAX)), jan_2026, 0},
		// A value too long for a path can still be a rule.
		{tz("<" + std::string(PATH_MAX, 'A') + ">-9"), jan_2026, 9 * h},

		// Rules glibc gets wrong. Before 1970, they apply as after:
		{tz("EST5EDT,M3.2.0,M11.1.0"), -300000000, -4 * h},  // 1960-06-29
		{tz("EST5EDT,M3.2.0,M11.1.0"), -315619200, -5 * h},  // 1960-01-01
		{tz("EST5EDT,M3.2.0,M11.1.0"), -11644473600 + 200 * 86400, -4 * h},  // 1601-07-20
		// daylight saving all year, across New Year too (glibc: 5 h of standard time);
		{tz("EST5EDT,0/0,J365/25"), new_year_2026 + 5 * h, -4 * h},
		{tz("EST5EDT,0/0,J365/25"), new_year_2026 + 4 * h, -4 * h},
		{tz("EST5EDT,0/0,J365/25"), jul_2026, -4 * h},
		// a time that carries the start past New Year (glibc: daylight on 2 January);
		{tz("XXX5YYY,J365/100,J200"), new_year_2026 + 86400 + 12 * h, -5 * h},
		{tz("XXX5YYY,J365/100,J200"), new_year_2026 + 4 * 86400 + 12 * h, -4 * h},
		// a daylight name with no rule: the United States' rule since 2007.
		{tz("XXX5YYY"), jan_2026, -5 * h},
		{tz("XXX5YYY"), jul_2026, -4 * h},
		{tz("XXX5YYY"), 1772953199, -5 * h},
		{tz("XXX5YYY"), 1772953200, -4 * h},
		{tz("XXX5YYY4:30"), jul_2026, -4 * h - 30 * 60},

		// The grammar: names, offsets and dates at their limits are rules...
		{tz("<+0545>-5:45"), jan_2026, 5 * h + 45 * 60},
		{tz("<A-1>-1"), jan_2026, h},
		{tz("ABC-24:59:59"), jan_2026, 24 * h + 59 * 60 + 59},
		{tz("ABC+24:59:59"), jan_2026, -(24 * h + 59 * 60 + 59)},
		{tz("ABC-24DEF"), jul_2026, 25 * h},
		{tz("ABC5DEF,J1/0,J365/24"), jul_2026, -4 * h},
		{tz("ABC5DEF,0/-167,365/167"), jul_2026, -4 * h},
		{tz("ABC5DEF,M1.5.6,M12.1.0"), jul_2026, -4 * h},
		// Both changes crossing New Year, opposite ways: daylight saving from
		// 7 January to the end that follows, on 25 December.
		{tz("ABC0DEF,J365/167,J1/-167"), jul_2026, h},
		{tz("ABC0DEF,J365/167,J1/-167"), new_year_2026, 0},
		{tz("AEST-10AEDT,M10.1.0,M4.1.0/3"), jan_2026, 11 * h},
		{tz("IST-1GMT0,M10.5.0,M3.5.0/1"), jan_2026, 0},
		{tz("IST-1GMT0,M10.5.0,M3.5.0/1"), jul_2026, h},
		// ...and one step past them, or any other shape, is none: UTC.
		{tz("AB-9"), jan_2026, 0},
		{tz("<AB>-9"), jan_2026, 0},
		{tz("<AB C>-9"), jan_2026, 0},
		{tz("<ABC-9"), jan_2026, 0},
		{tz("A1C-9"), jan_2026, 0},
		{tz("ABC"), jan_2026, 0},
		{tz("ABC-25"), jan_2026, 0},
		{tz("ABC-009"), jan_2026, 0},
		{tz("ABC-9:60"), jan_2026, 0},
		{tz("ABC-9:00:60"), jan_2026, 0},
		{tz("ABC-9:"), jan_2026, 0},
		{tz("ABC-9 "), jan_2026, 0},
		{tz("ABC-9DE"), jan_2026, 0},
		{tz("ABC-9DEF-25"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0,"), jan_2026, 0},
		{tz("ABC-9DEF,M0.2.0,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,M13.2.0,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,M3.0.0,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,M3.6.0,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.7,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,J0,J100"), jan_2026, 0},
		{tz("ABC-9DEF,J366,J100"), jan_2026, 0},
		{tz("ABC-9DEF,366,100"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0/168,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0/-168,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0,M11.1.0/2:60"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0,M11.1.0,"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0,M11.1.0x"), jan_2026, 0},

		// Valid but unusual zone files. Time type 0 holds before the first
		// transition, even when it is daylight saving time.
		{tz(":" + zones + "/good/type-0-daylight"), -2208988800, 6 * h + 45 * 60},
		{tz(":" + zones + "/good/version-1"), -631152000, 5 * h + 30 * 60},
		{tz(":" + zones + "/good/version-1"), jan_2026, 5 * h + 45 * 60},
		// With no transitions the footer holds, not type 0 (+0530).
		{tz(":" + zones + "/good/no-transitions-and-a-footer"), -2208988800, 5 * h + 45 * 60},
		{tz(":" + zones + "/good/empty-footer"), 4102444800, 5 * h + 45 * 60},
		{tz(":" + zones + "/good/version-4-with-leap-seconds"), jan_2026, 5 * h + 45 * 60},
	};
	std::vector<std::pair<Environment, std::string>> launches;
	for (const Offset &c : cases)
		launches.push_back({c.env, instant_text({c.seconds, 0})});
	std::vector<Outcome> outcomes = convert(launches);
	for (size_t i = 0; i < std::size(cases); ++i) {
		std::string env;
		for (const auto &[name, value] : cases[i].env)
			env += name + "=" + value.value_or("(unset)").substr(0, 80) + " ";
		SCOPED_TRACE(env + "at " + launches[i].second);
		timespec local{cases[i].seconds + cases[i].offset, 0};
		EXPECT_EQ(outcomes[i].exit_status, 0) << outcomes[i].err;
		EXPECT_EQ(outcomes[i].out, local_time_line(glibc_local_time(local, "UTC")));
	}
}

INSTANTIATE_TEST_SUITE_P(, LocalTimeAt, testing::ValuesIn(linux_platforms()),
			 [](const auto &info) { return info.param.name; });

// The suite's own reading of the clock, which the tests above bracket with.
TEST(LocalSystemtime, GetLocalTimeReadsTheRealTimeClock)
{
	// The zone is read at the first call, so TZ is set before it.
	setenv("TZ", "UTC", 1);
	timespec before, after;
	clock_gettime(CLOCK_REALTIME, &before);
	SYSTEMTIME st;
	GetLocalTime(&st);
	clock_gettime(CLOCK_REALTIME, &after);
	unsetenv("TZ");
	EXPECT_TRUE(between_on_dial(ms_of_day(glibc_local_time(before, "UTC")), ms_of_day(st),
				    ms_of_day(glibc_local_time(after, "UTC"))));
	EXPECT_LE(st.wMilliseconds, 999);
}

TEST(ReportLine, AcceptsOnlyTheExactShape)
{
	const std::pair<const char *, std::optional<long>> cases[] = {
		{"00:00:00.000\n", 0},
		{"07:05:09.042\n", ((7 * 60 + 5) * 60 + 9) * 1000 + 42},
		{"23:59:59.999\n", ms_per_day - 1},
		{"24:00:00.000\n", std::nullopt},
		{"23:60:00.000\n", std::nullopt},
		{"12:00:00.000\r\n", std::nullopt},
		{"7:05:09.042\n", std::nullopt},
		{"07:05:09.0420\n", std::nullopt},
		{"07:05:09.042 PM\n", std::nullopt},
		{"07-05-09.042\n", std::nullopt},
		{"07:05:09.042", std::nullopt},
	};
	for (const auto &[text, ms] : cases)
		EXPECT_EQ(parse_report(text, "\n"), ms) << text;
	EXPECT_EQ(parse_report("12:00:00.000\r\n", "\r\n"), 12L * 3600 * 1000);
}

TEST(ReportLine, ClockDialWrapsAtMidnight)
{
	EXPECT_TRUE(between_on_dial(1000, 1000, 2000));
	EXPECT_FALSE(between_on_dial(1000, 2001, 2000));
	EXPECT_TRUE(between_on_dial(ms_per_day - 10, ms_per_day - 1, 5));
	EXPECT_TRUE(between_on_dial(ms_per_day - 10, 0, 5));
	EXPECT_FALSE(between_on_dial(ms_per_day - 10, 6, 5));
	EXPECT_FALSE(between_on_dial(ms_per_day - 10, ms_per_day - 11, 5));
}

}  // namespace
