// libFuzzer's target that holds the zone reader to glibc: the fuzzer's bytes
// choose a valid zone file or TZ rule (generated_zones.cpp), which the reader
// must read and then give glibc's UTC offset at each instant chosen with it.
// A disagreement stops the run, its input kept as a crash.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "generated_zones.h"
#include "time_of_day.h"
#include "zone.h"

namespace {

std::string folder;

void remove_folder()
{
	for (const char *name : {"/0", "/1"})
		unlink((folder + name).c_str());
	rmdir(folder.c_str());
}

// glibc reads a zone file again only when the name in TZ, or the file's
// inode or time, has changed: each file is written in turn to one of two,
// never the one glibc read last.
std::string file_for_glibc(const std::string &bytes)
{
	static int turn;
	if (folder.empty()) {
		const char *tmp = getenv("TMPDIR");
		std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/horvit-differential-XXXXXX";
		// TZ must name the file by its whole path: glibc, as the reader,
		// looks a relative name up among the system's zones.
		char *made = mkdtemp(pattern.data());
		char *whole = made ? realpath(made, nullptr) : nullptr;
		if (!whole) {
			perror(pattern.c_str());
			abort();
		}
		folder = whole;
		free(whole);
		atexit(remove_folder);
	}
	turn ^= 1;
	const std::string path = folder + "/" + std::to_string(turn);
	FILE *f = fopen(path.c_str(), "wb");
	if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
		perror(path.c_str());
		abort();
	}
	return path;
}

// The file stays where it was written, for a look with zdump.
[[noreturn]] void disagree(const GeneratedZone &generated, const std::string &tz, const std::string &what)
{
	fprintf(stderr, "TZ=%s, %s: %s\n", tz.c_str(), generated.about.c_str(), what.c_str());
	abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const GeneratedZone generated = generate_zone(choices_from_bytes(data, size));
	Zone zone{};
	std::string tz = generated.rule;
	if (generated.file.empty()) {
		zone.has_rule = read_rule(tz.data(), tz.size(), &zone.rule);
		if (!zone.has_rule)
			disagree(generated, tz, "the reader refuses the rule");
	} else {
		tz = ":" + file_for_glibc(generated.file);
		const auto *bytes = reinterpret_cast<const unsigned char *>(generated.file.data());
		if (!read_zone_file(bytes, generated.file.size(), &zone))
			disagree(generated, tz, "the reader refuses the file");
	}
	GlibcZone glibc(tz);
	for (int64_t t : generated.instants) {
		long expected = glibc.utc_offset(static_cast<time_t>(t));
		int32_t offset = utc_offset(zone, t);
		if (offset != expected)
			disagree(generated, tz, "at " + std::to_string(t) + " the reader's offset is " + std::to_string(offset) +
						    ", glibc's " + std::to_string(expected));
	}
	return 0;
}
