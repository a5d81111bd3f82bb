// The fixtures of the tests that convert fixed instants through local_time_at, built beside each Linux program.
#ifndef HORVIT_TESTS_LOCAL_TIME_AT_TEST_H
#define HORVIT_TESTS_LOCAL_TIME_AT_TEST_H

#include <gtest/gtest.h>

#include <time.h>

#include <string>
#include <utility>
#include <vector>

#include "platform.h"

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

inline Environment tz(const std::string &value) { return {{"TZ", value}}; }

// The suite's zone files, written by zones/make_zone_files.cpp.
const std::string zones = std::string(SOURCE_DIR) + "/tests/zones";

// One instant (SECONDS.NANOSECONDS) for local_time_at, in an environment.
// One that expects UTC runs where the system's zone, /etc/localtime, is
// Kathmandu's, so that a fallback to the system's zone in place of UTC shows.
struct AtInstant {
	Environment env;
	std::string instant;
	bool expects_utc = false;
};

class LocalTimeAt : public testing::TestWithParam<Platform> {
protected:
	// Runs the platform's local_time_at on one instant for each case, with
	// the case's environment; returns what each printed.
	std::vector<Outcome> convert(const std::vector<AtInstant> &cases) const;

	// Each case's instant, converted in its environment, is the UTC time
	// moved by its offset.
	void expect_offsets(const std::vector<Offset> &cases) const;
};

struct Conversion {
	std::string tz;
	std::vector<timespec> instants;
};

// The same instants for every zone, from `from` to `to`, with their milliseconds.
std::vector<timespec> random_instants(size_t count, time_t from, time_t to);

// The platform's runs of launches, in as many parts at once as there are
// processors to run on, each part its share of the launches in order; the
// outcomes in the launches' order.
std::vector<Outcome> run_side_by_side(const Platform &p, const std::vector<Launch> &launches);

class ZoneReader : public testing::TestWithParam<Platform> {
protected:
	// Converts each set of instants on the platform and with glibc, and
	// reports the instants where they differ, a few for each TZ.
	void expect_glibc_agrees(const std::vector<Conversion> &conversions) const;
};

#endif
