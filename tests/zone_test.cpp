// Which zone local_time_at, with the program's zone reader, converts in on
// every Linux platform: what TZ and TZDIR name, and paths too long to try.
#include <gtest/gtest.h>

#include <climits>

#include "local_time_at_test.h"

namespace {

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

TEST_P(LocalTimeAt, FindsTheZoneTzNames)
{
	const std::string kathmandu = "Asia/Kathmandu", dir = "/usr/share/zoneinfo";
	expect_offsets({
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
	});
}

}  // namespace
