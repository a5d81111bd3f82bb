// POSIX rules as the program's zone reader applies them on every Linux
// platform, through local_time_at: held to glibc's at each of their changes
// from 1970, and to values of their own where glibc is wrong, at the limits
// of the grammar and one step past them.
#include <gtest/gtest.h>

#include "local_time_at_test.h"
#include "time_of_day.h"

namespace {

// The changes glibc makes in a rule from 1970 to 2100, and in the century
// years 2200, 2300 and 2400 (and the second before each), found by stepping
// a day at a time and halving the step.
std::vector<time_t> glibc_changes(const std::string &rule)
{
	GlibcZone zone(rule);
	std::vector<time_t> changes;
	const time_t day = 86400;
	const std::pair<time_t, time_t> spans[] = {
		{0, 4133980800},             // 1970 to the end of 2100
		{7258118400, 7289654400},    // 2200
		{10413792000, 10445328000},  // 2300
		{13569465600, 13601088000},  // 2400
	};
	for (const auto &[from, to] : spans) {
		long before = zone.utc_offset(from);
		for (time_t t = from + day; t < to; t += day) {
			long now = zone.utc_offset(t);
			if (now == before)
				continue;
			time_t low = t - day, high = t;  // the offset is `before` at low, not at high
			while (high - low > 1) {
				time_t middle = low + (high - low) / 2;
				(zone.utc_offset(middle) == before ? low : high) = middle;
			}
			changes.insert(changes.end(), {high - 1, high});
			before = now;
		}
	}
	return changes;
}

TEST_P(ZoneReader, AgreesWithGlibcOnRulesFrom1970)
{
	const char *const rules[] = {
		"EST5EDT,M3.2.0,M11.1.0",
		"CET-1CEST,M3.5.0,M10.5.0/3",
		"NZST-12:00:00NZDT-13:00:00,M10.1.0,M3.3.0",
		"AEST-10AEDT,M10.1.0,M4.1.0/3",
		"IST-1GMT0,M10.5.0,M3.5.0/1",
		"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
		"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
		"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
		"EET-2EEST,M3.4.4/50,M10.4.4/50",
		"<+0330>-3:30<+0430>,J79/24,J263/24",
		"ABC+5:30:15DEF+4,J60/0,J300/23:59:59",
		"ABC3DEF,59,305/1",
		"HST10",
		"<+0545>-5:45",
		// A fifth week that falls on the 31st of January and of December,
		// and on the 29th of February in a leap year.
		"ABC0DEF,M1.5.6,M12.5.4",
		"<+03>-3<+04>,M2.5.0/0,M9.1.1",
		// February's last week and 1 March (J60, the 29th never counted) in
		// the century years. 2100, 2200 and 2300 are common years, whose
		// February ends on a Sunday, a Friday and a Wednesday: their last
		// Monday, Saturday and Thursday come a week before a 29th would.
		// 2000 and 2400 are leap years, whose 29th is a Tuesday.
		"ABC0DEF,M2.5.1,J60",
		"ABC0DEF,M2.5.6,J60",
		"ABC0DEF,M2.5.4,J60",
		"ABC0DEF,M2.5.2,J60",
	};
	const std::vector<timespec> common = random_instants(300, 0, 7258118400);
	std::vector<Conversion> conversions;
	for (const char *rule : rules) {
		Conversion c{rule, common};
		for (time_t t : glibc_changes(rule))
			c.instants.push_back({t, 0});
		conversions.push_back(c);
	}
	expect_glibc_agrees(conversions);
}

TEST_P(LocalTimeAt, AppliesTheRightOffsetUnderARule)
{
	expect_offsets({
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
		// a start and an end in one order one year and in the other the next:
		// 2023's season starts on 12 March and runs to 11 March 2024, 2025's
		// from the 9th to the 11th (glibc: standard time on 15 January 2024);
		{tz("ABC0DEF,M3.2.0,J70"), 1705320000, h},  // 2024-01-15 12:00
		{tz("ABC0DEF,M3.2.0,J70"), jan_2026, 0},
		// a daylight name with no rule: the United States' rule since 2007.
		{tz("XXX5YYY"), jan_2026, -5 * h},
		{tz("XXX5YYY"), jul_2026, -4 * h},
		{tz("XXX5YYY"), 1772953199, -5 * h},
		{tz("XXX5YYY"), 1772953200, -4 * h},
		{tz("XXX5YYY"), 1793512799, -4 * h},
		{tz("XXX5YYY"), 1793512800, -5 * h},
		{tz("XXX5YYY"), 1793512800 + 14 * 86400, -5 * h},
		{tz("XXX5YYY4:30"), jul_2026, -4 * h - 30 * 60},

		// The grammar: names, offsets and dates at their limits are rules...
		{tz("<+0545>-5:45"), jan_2026, 5 * h + 45 * 60},
		{tz("<A-1>-1"), jan_2026, h},
		{tz("xyz-9"), jan_2026, 9 * h},
		{tz("AZZ-9"), jan_2026, 9 * h},
		{tz("<a09>-9"), jan_2026, 9 * h},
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
		{tz("ABC-9:000"), jan_2026, 0},
		{tz("ABC-9:00:000"), jan_2026, 0},
		{tz("ABC-9DEF,M003.2.0,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,J0100,J200"), jan_2026, 0},
		{tz("ABC-9DEF,0100,200"), jan_2026, 0},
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
		{tz("ABC-9DEF,M3.02.0,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.00,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,J0,J100"), jan_2026, 0},
		{tz("ABC-9DEF,J366,J100"), jan_2026, 0},
		{tz("ABC-9DEF,366,100"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0/168,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0/-168,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0/0002,M11.1.0"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0,M11.1.0/2:60"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0,M11.1.0,"), jan_2026, 0},
		{tz("ABC-9DEF,M3.2.0,M11.1.0x"), jan_2026, 0},
	});
}

}  // namespace
