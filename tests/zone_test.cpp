// The program's zone reader held to glibc's on every Linux platform: every
// zone file of the tz database at each of its transitions, and POSIX rules
// at each of theirs, converted by local_time_at many instants a process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "behaviour_table.h"
#include "case_file.h"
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

// The same instants for every zone, 1902 to 2200, with their milliseconds.
std::vector<timespec> random_instants(size_t count, time_t from, time_t to)
{
	std::mt19937_64 random(2026);
	std::uniform_int_distribution<time_t> seconds(from, to);
	std::uniform_int_distribution<long> nanoseconds(0, 999999999);
	std::vector<timespec> instants;
	for (size_t i = 0; i < count; i++)
		instants.push_back({seconds(random), nanoseconds(random)});
	return instants;
}

struct Conversion {
	std::string tz;
	std::vector<timespec> instants;
};

class ZoneReader : public testing::TestWithParam<Platform> {
protected:
	// Converts each set of instants on the platform and with glibc, and
	// reports the instants where they differ, a few for each TZ.
	void expect_glibc_agrees(const std::vector<Conversion> &conversions) const
	{
		const Platform &p = GetParam();
		std::vector<Launch> launches;
		for (const Conversion &c : conversions) {
			std::vector<std::string> args;
			for (const timespec &t : c.instants)
				args.push_back(instant_text(t));
			Launch l = p.launch(p.beside("local_time_at"), args);
			l.env.push_back({"TZ", c.tz});
			launches.push_back(l);
		}
		std::vector<Outcome> outcomes = p.run_all(launches);
		size_t differing = 0;
		for (size_t i = 0; i < conversions.size(); i++) {
			const Conversion &c = conversions[i];
			const Outcome &o = outcomes.at(i);
			EXPECT_EQ(o.exit_status, 0) << "TZ=" << c.tz << ": " << o.err;
			std::istringstream lines(o.out);
			std::vector<SYSTEMTIME> expected = glibc_local_times(c.instants, c.tz);
			int shown = 0;
			for (size_t j = 0; j < expected.size(); j++) {
				std::string line;
				std::getline(lines, line);
				if (line + "\n" == local_time_line(expected[j]))
					continue;
				differing++;
				if (shown++ < 3)
					ADD_FAILURE() << "TZ=" << c.tz << " at " << c.instants[j].tv_sec << ": glibc "
						      << local_time_line(expected[j]) << "  local_time_at " << line;
			}
		}
		EXPECT_EQ(differing, 0u);
	}
};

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

// The changes glibc makes in a rule from 1970 to 2100 (and the second
// before each), found by stepping a day at a time and halving the step.
std::vector<time_t> glibc_changes(const std::string &rule)
{
	GlibcZone zone(rule);
	std::vector<time_t> changes;
	const time_t day = 86400;
	long before = zone.utc_offset(0);
	for (time_t t = day; t < 4102444800; t += day) {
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

INSTANTIATE_TEST_SUITE_P(, ZoneReader, testing::ValuesIn(linux_platforms()),
			 [](const auto &info) { return info.param.name; });

}  // namespace
