// The local-time record for fixed instants: the clock's conversion, with no
// clock involved, through local_time_at, the helper built with the program's
// own zone reader for each Linux platform.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "local_time_at_test.h"
#include "systemtime.h"
#include "time_of_day.h"

namespace {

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
		// An offset that would carry the far instants past the ends of time.
		{"JST-9", LLONG_MAX, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
		{"EST5EDT,M3.2.0,M11.1.0", LLONG_MIN, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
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
	// Of the zones that give UTC, only Nowhere/Atlantis is a fallback:
	// the others name UTC, which the system's zone is here.
	std::vector<AtInstant> launches;
	for (const Instant &c : cases)
		launches.push_back({{{"TZ", c.tz}}, instant_text({c.seconds, c.nanoseconds}),
				    c.tz == std::string("Nowhere/Atlantis")});
	std::vector<Outcome> outcomes = convert(launches);
	for (size_t i = 0; i < std::size(cases); ++i) {
		SCOPED_TRACE(std::string("TZ=") + cases[i].tz + " at " + launches[i].instant);
		EXPECT_EQ(outcomes[i].exit_status, 0) << outcomes[i].err;
		EXPECT_EQ(outcomes[i].out, local_time_line(cases[i].expected));
	}
}

// The suite's own reading of the clock, which the tests above bracket with.
TEST(LocalSystemtime, GetLocalTimeReadsTheRealTimeClock)
{
	// The zone is read at the first call, so TZ is set before it.
	setenv("TZ", "UTC", 1);
	timespec before, after;
	clock_gettime(CLOCK_REALTIME, &before);
	SYSTEMTIME st;
	ASSERT_TRUE(GetLocalTime(&st)) << strerror(errno);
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
