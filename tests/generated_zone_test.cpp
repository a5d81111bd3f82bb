// The zone reader held to glibc on zone files and rules made for the purpose,
// of every shape their formats allow (generated_zones.cpp), on every Linux
// platform through local_time_at: the boundaries a list of cases misses.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "case_file.h"
#include "generated_zones.h"
#include "local_time_at_test.h"
#include "time_of_day.h"

namespace {

// Cases 1 to N, each made from its number, the same on every run. Natively
// a case takes under a millisecond; under the sanitizers or qemu some ten
// times longer, and there fewer show what is the build's own.
size_t cases_on(const Platform &p) { return p.name == "native" ? 2000 : 250; }

// Each case's local times as local_time_at prints them, against glibc's UTC
// offset at the same instants applied to the UTC time. The offset, not
// glibc's local time: glibc counts a file's leap seconds into its local
// time, and the program, like the system clock, does not.
TEST_P(ZoneReader, AgreesWithGlibcOnGeneratedZoneFilesAndRules)
{
	const Platform &p = GetParam();
	const std::string folder = p.scratch + "/generated_zones";
	std::filesystem::remove_all(folder);
	std::filesystem::create_directories(folder);
	std::vector<GeneratedZone> zones;
	std::vector<std::string> tzs;
	std::vector<Launch> launches;
	size_t instants = 0;
	for (uint64_t n = 1; n <= cases_on(p); n++) {
		GeneratedZone zone = generate_zone(numbered_choices(n));
		std::string tz = zone.rule;
		if (tz.empty()) {
			const std::string path = folder + "/" + std::to_string(n);
			write_file(path, zone.file);
			tz = ":" + path;
		}
		std::vector<std::string> args;
		for (int64_t t : zone.instants)
			args.push_back(instant_text({static_cast<time_t>(t), 0}));
		instants += args.size();
		Launch l = p.launch(p.beside("local_time_at"), args);
		l.env.push_back({"TZ", tz});
		launches.push_back(l);
		zones.push_back(zone);
		tzs.push_back(tz);
	}
	// Far fewer would mean most instants were left out as glibc's faults.
	EXPECT_GT(instants, 20 * zones.size());
	// On every processor: natively the comparison is mostly the starts of
	// 2000 processes, each its own.
	std::vector<Outcome> outcomes = run_side_by_side(p, launches);
	size_t differing = 0;
	for (size_t i = 0; i < zones.size(); i++) {
		const Outcome &o = outcomes.at(i);
		const std::string context = "case " + std::to_string(i + 1) + ", TZ=" + tzs[i] + ": " + zones[i].about;
		EXPECT_EQ(o.exit_status, 0) << context << ": " << o.err;
		std::vector<long> offsets;
		{
			GlibcZone glibc(tzs[i]);
			for (int64_t t : zones[i].instants)
				offsets.push_back(glibc.utc_offset(t));
		}
		// Under a zone with leap seconds glibc's gmtime counts them too.
		GlibcZone utc("UTC0");
		std::istringstream lines(o.out);
		int shown = 0;
		for (size_t j = 0; j < offsets.size(); j++) {
			std::string line;
			std::getline(lines, line);
			const int64_t t = zones[i].instants[j];
			const std::string expected = local_time_line(utc.local_time({static_cast<time_t>(t + offsets[j]), 0}));
			if (line + "\n" == expected)
				continue;
			if (differing++ < 20 && shown++ < 3)
				ADD_FAILURE() << context << "\n  at " << t << ": glibc's offset " << offsets[j] << ", "
					      << expected << "  local_time_at " << line;
		}
	}
	EXPECT_EQ(differing, 0u) << "instants where the reader and glibc differ, of " << instants;
}

}  // namespace
