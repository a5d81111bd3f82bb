// Zone files as the program's zone reader reads them on every Linux platform,
// through local_time_at: every zone file of the tz database held to glibc's
// at each of its transitions, and the valid but unusual ones of tests/zones.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "case_file.h"
#include "local_time_at_test.h"
#include "time_of_day.h"

namespace {

const std::string zoneinfo = "/usr/share/zoneinfo";

// Each zone file under zoneinfo once, by its first name in order (links to
// one file count once), outside right/, whose transitions count leap seconds.
std::vector<std::string> zone_files()
{
	std::vector<std::string> names;
	for (auto it = std::filesystem::recursive_directory_iterator(zoneinfo);
	     it != std::filesystem::recursive_directory_iterator(); ++it) {
		std::string name = std::filesystem::relative(it->path(), zoneinfo).string();
		if (name == "right")
			it.disable_recursion_pending();
		else if (read_file(it->path().string()).compare(0, 4, "TZif") == 0)
			names.push_back(name);
	}
	std::sort(names.begin(), names.end());
	std::vector<std::string> unique;
	std::set<std::pair<dev_t, ino_t>> seen;
	for (const std::string &name : names) {
		struct stat st;
		if (stat((zoneinfo + "/" + name).c_str(), &st) == 0 && seen.insert({st.st_dev, st.st_ino}).second)
			unique.push_back(name);
	}
	return unique;
}

// The instants at which each zone changes, and the second before each,
// from 1900 to 2100, as zdump lists them. zdump takes a while (it steps
// through the two centuries), so it runs on every core, and its listing is
// kept for the other platforms.
std::map<std::string, std::vector<time_t>> zdump_transitions(const std::vector<std::string> &names)
{
	const std::string kept = std::string(SCRATCH_DIR) + "/zdump-1900-2100";
	if (!std::filesystem::exists(kept)) {
		std::vector<std::string> listings(names.size());
		std::atomic<size_t> next{0};
		std::vector<std::thread> workers;
		for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); i++)
			workers.emplace_back([&] {
				for (size_t n; (n = next++) < names.size();) {
					Launch zdump;
					zdump.argv = {"zdump", "-v", "-c", "1900,2100", names[n]};
					zdump.cwd = zoneinfo;
					listings[n] = run(zdump).out;
				}
			});
		for (std::thread &worker : workers)
			worker.join();
		std::string listing;
		for (const std::string &l : listings)
			listing += l;
		// Tests that run at once may both make it: each writes its own copy.
		const std::string mine = kept + "." + std::to_string(getpid());
		std::filesystem::create_directories(SCRATCH_DIR);
		write_file(mine, listing);
		std::filesystem::rename(mine, kept);
	}
	std::map<std::string, std::vector<time_t>> transitions;
	std::istringstream lines(read_file(kept));
	for (std::string line; std::getline(lines, line);) {
		// "Europe/Paris  Sun Mar 29 00:59:59 2026 UT = ..."
		size_t ut = line.find(" UT = ");
		tm utc{};
		if (ut != std::string::npos && ut >= 24 &&
		    strptime(line.substr(ut - 24, 24).c_str(), "%a %b %d %H:%M:%S %Y", &utc))
			transitions[line.substr(0, line.find(' '))].push_back(timegm(&utc));
	}
	return transitions;
}

TEST_P(ZoneReader, AgreesWithGlibcOnEveryZoneFile)
{
	const std::vector<timespec> common = random_instants(100, -2145916800, 7258118400);  // 1902-2200
	std::vector<std::string> names = zone_files();
	ASSERT_GT(names.size(), 300u) << "tzdata is missing";
	std::map<std::string, std::vector<time_t>> transitions = zdump_transitions(names);
	std::vector<Conversion> conversions;
	for (const std::string &name : names)
		conversions.push_back({":" + name, common});
	// Names that are zone files and rules alike: the file comes first.
	for (std::string name : {"EST5EDT", "PST8PDT"})
		conversions.push_back({name, common});
	for (Conversion &c : conversions)
		for (time_t t : transitions[c.tz.substr(c.tz[0] == ':')])
			c.instants.push_back({t, 0});
	expect_glibc_agrees(conversions);
}

TEST_P(LocalTimeAt, AppliesTheRightOffsetInUnusualZoneFiles)
{
	const Environment version_1_several = tz(":" + zones + "/good/version-1-with-several-transitions");
	expect_offsets({
		// Valid but unusual zone files. Time type 0 holds before the first
		// transition, even when it is daylight saving time.
		{tz(":" + zones + "/good/type-0-daylight"), -2208988800, 6 * h + 45 * 60},
		{tz(":" + zones + "/good/version-1"), -631152000, 5 * h + 30 * 60},
		{tz(":" + zones + "/good/version-1"), jan_2026, 5 * h + 45 * 60},
		// Each of several transitions, found among times of four bytes.
		{version_1_several, -2208988800, 20476},  // 1900, LMT
		{version_1_several, -1262304000, 5 * h + 30 * 60},  // 1930
		{version_1_several, -820540800, 6 * h + 30 * 60},  // 1944
		{version_1_several, -631152000, 5 * h},  // 1950
		{version_1_several, 315532800, 5 * h + 30 * 60},  // 1980
		{version_1_several, jan_2026, 5 * h + 45 * 60},
		// With no transitions the footer holds, not type 0 (+0530).
		{tz(":" + zones + "/good/no-transitions-and-a-footer"), -2208988800, 5 * h + 45 * 60},
		{tz(":" + zones + "/good/empty-footer"), 4102444800, 5 * h + 45 * 60},
		{tz(":" + zones + "/good/version-4-with-leap-seconds"), jan_2026, 5 * h + 45 * 60},
		{tz(":" + zones + "/good/version-4-expiry-as-the-second-leap-second"), jan_2026, 5 * h + 45 * 60},
		{tz(":" + zones + "/good/leap-second-at-1970"), jan_2026, 5 * h + 45 * 60},
		// With one transition and no rule, its type holds after it.
		{tz(":" + zones + "/good/one-transition-and-an-empty-footer"), 315532800, 20476},  // 1980, LMT
		{tz(":" + zones + "/good/one-transition-and-an-empty-footer"), jan_2026, 5 * h + 45 * 60},
		// The offsets closest to -25 h and 26 h are valid, and applied.
		{tz(":" + zones + "/good/offsets-at-the-limits"), -2208988800, 93599},  // 1900
		{tz(":" + zones + "/good/offsets-at-the-limits"), -1550000000, -89999},  // 1920-11-19
		{tz(":" + zones + "/good/one-nul-of-characters"), 315532800, 5 * h + 30 * 60},
	});
}

// A file that fails any check is not used at all: UTC, not its types or its
// footer, at any instant. The behaviour table tries each one now, after the
// last transition, where a footer wrongly read as an empty rule gives UTC
// too; 1980 falls between the transitions, where the file says +0530.
TEST_P(LocalTimeAt, GivesUtcAtEveryInstantForARefusedZoneFile)
{
	std::vector<Offset> cases;
	for (const auto &entry : std::filesystem::directory_iterator(zones + "/bad"))
		cases.push_back({tz(":" + entry.path().string()), 315532800, 0});
	ASSERT_GT(cases.size(), 40u);
	expect_offsets(cases);
}

}  // namespace
