// Writes the zone files in this folder: Kathmandu's zone (5 h 45 min from
// UTC, so that a fallback to UTC shows), valid but unusual (good/), and with
// one fault each (bad/), the faults a reader must refuse without crashing.
// usage: make_zone_files FOLDER
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "zone_file_writer.h"

namespace {

ZoneFile kathmandu()
{
	ZoneFile z;
	z.block.times = {-1577943676, 504901800};  // 1920-01-01 00:00 LMT, 1986-01-01 00:00 +0530
	z.block.indexes = {1, 2};
	z.block.types = {{20476, 0, 0}, {19800, 0, 4}, {20700, 0, 10}};
	z.block.chars = std::string("LMT\0+0530\0+0545\0", 16);
	z.footer = "<+0545>-5:45";
	return z;
}

// Bytes that are no zone file, the same on every run.
std::string noise(size_t size)
{
	std::string out;
	uint32_t state = 1;
	for (size_t i = 0; i < size; i++) {
		state = state * 1103515245 + 12345;
		out += static_cast<char>(state >> 16 & 0xff);
	}
	return out;
}

std::string changed(const std::function<void(ZoneFile &)> &change)
{
	ZoneFile z = kathmandu();
	change(z);
	return zone_file_bytes(z);
}

const char *const count_names[6] = {"isutcnt", "isstdcnt", "leapcnt", "timecnt", "typecnt", "charcnt"};

}  // namespace

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: make_zone_files FOLDER\n");
		return 2;
	}
	const std::string folder = argv[1], base = zone_file_bytes(kathmandu());
	std::vector<std::pair<std::string, std::string>> files = {
		{"good/kathmandu", base},
		{"good/version-1", changed([](ZoneFile &z) { z.version = '\0'; })},
		// A version-1 file's times are four bytes each: with five transitions
		// to four offsets, each is found only at that stride.
		{"good/version-1-with-several-transitions", changed([](ZoneFile &z) {
			 z.version = '\0';
			 // 1920, 1942, 1946, 1970 and 1986, to +0530, +0630, +0500, +0530 and +0545
			 z.block.times = {-1577943676, -883612800, -757382400, 0, 504901800};
			 z.block.indexes = {1, 3, 4, 1, 2};
			 z.block.types.push_back({23400, 0, 16});
			 z.block.types.push_back({18000, 0, 22});
			 z.block.chars = std::string("LMT\0+0530\0+0545\0+0630\0+0500\0", 28);
		 })},
		{"good/version-4-with-leap-seconds", changed([](ZoneFile &z) {
			 z.version = '4';
			 z.block.leaps = {{78796800, 1}, {94694401, 2}, {94694402, 2}};  // the last: the table's expiry
		 })},
		// Before its first transition, a zone is in time type 0, even a daylight one.
		{"good/type-0-daylight", changed([](ZoneFile &z) {
			 z.block.types[0] = {24300, 1, 0};  // +0645, daylight
			 z.block.chars = std::string("+0645\0+0530\0+0545\0", 18);
			 z.block.types[1].abbreviation = 6;
			 z.block.types[2].abbreviation = 12;
		 })},
		{"good/no-transitions-and-a-footer", changed([](ZoneFile &z) {
			 z.block.times.clear();
			 z.block.indexes.clear();
			 z.block.types = {{19800, 0, 4}};
		 })},
		{"good/empty-footer", changed([](ZoneFile &z) { z.footer.clear(); })},
		{"good/bytes-after-the-footer", base + "a later version's data\n"},
		// After the one transition its type holds, with no rule to take over.
		{"good/one-transition-and-an-empty-footer", changed([](ZoneFile &z) {
			 z.block.times = {504901800};
			 z.block.indexes = {2};
			 z.footer.clear();
		 })},
		// The offsets closest to -25 h and 26 h, each in force for a while.
		{"good/offsets-at-the-limits", changed([](ZoneFile &z) {
			 z.block.times = {-1577943676, -1500000000, 504901800};  // 1920-01-01, 1922-06-20, 1986-01-01
			 z.block.indexes = {3, 1, 2};
			 z.block.types[0].offset = 93599;
			 z.block.types.push_back({-89999, 0, 0});
		 })},
		// The first instant a leap second may come at.
		{"good/leap-second-at-1970", changed([](ZoneFile &z) { z.block.leaps = {{0, 1}}; })},
		// One character, the NUL, makes every abbreviation empty.
		{"good/one-nul-of-characters", changed([](ZoneFile &z) {
			 z.block.chars = std::string(1, '\0');
			 for (TimeType &t : z.block.types)
				 t.abbreviation = 0;
		 })},
		// The expiry mark may be the second and last leap second.
		{"good/version-4-expiry-as-the-second-leap-second", changed([](ZoneFile &z) {
			 z.version = '4';
			 z.block.leaps = {{78796800, 1}, {94694401, 1}};
		 })},

		{"bad/empty", ""},
		{"bad/first-20-bytes-then-noise", base.substr(0, 20) + noise(200)},
		{"bad/first-44-bytes-then-noise", base.substr(0, 44) + noise(200)},
		{"bad/cut-in-half", base.substr(0, base.size() / 2)},
		{"bad/version-5", changed([](ZoneFile &z) { z.version = '5'; })},
		{"bad/second-magic", [&] {
			 std::string b = base;
			 b[header_and_block(kathmandu(), 0).size() + 3] = 'F';
			 return b;
		 }()},
		{"bad/second-version-differs", [&] {
			 std::string b = base;
			 b[header_and_block(kathmandu(), 0).size() + 4] = '3';
			 return b;
		 }()},
		{"bad/typecnt-0", changed([](ZoneFile &z) {
			 z.block.times.clear();
			 z.block.indexes.clear();
			 z.block.types.clear();
		 })},
		{"bad/charcnt-0", changed([](ZoneFile &z) {
			 z.block.chars.clear();
			 for (TimeType &t : z.block.types)
				 t.abbreviation = 0;
		 })},
		{"bad/isutcnt-neither-0-nor-typecnt", changed([](ZoneFile &z) { z.block.isutcnt = 1; })},
		{"bad/isstdcnt-neither-0-nor-typecnt", changed([](ZoneFile &z) { z.block.isstdcnt = 2; })},
		{"bad/isdst-2", changed([](ZoneFile &z) { z.block.types[2].isdst = 2; })},
		// Type 0 is checked as every other, though no transition names it.
		{"bad/type-0-the-only-bad-type", changed([](ZoneFile &z) { z.block.types[0].isdst = 2; })},
		{"bad/abbreviation-past-the-characters", changed([](ZoneFile &z) { z.block.types[2].abbreviation = 16; })},
		{"bad/abbreviation-without-its-nul", changed([](ZoneFile &z) { z.block.chars.pop_back(); })},
		{"bad/characters-without-a-nul", changed([](ZoneFile &z) {
			 z.block.chars = "LMT+0530+0545";
			 z.block.types[1].abbreviation = 3;
			 z.block.types[2].abbreviation = 8;
		 })},
		// With every abbreviation at the first character, a search for the
		// last NUL must look at that character too.
		{"bad/characters-without-a-nul-one-abbreviation-at-the-start", changed([](ZoneFile &z) {
			 z.block.chars = "+0545";
			 for (TimeType &t : z.block.types)
				 t.abbreviation = 0;
		 })},
		// No footer follows: a reader that looked past the characters would
		// find a NUL in whatever lies beyond the file.
		{"bad/version-1-characters-without-a-nul", changed([](ZoneFile &z) {
			 z.version = '\0';
			 z.block.chars = "LMT+0530+0545";
			 z.block.types[1].abbreviation = 3;
			 z.block.types[2].abbreviation = 8;
		 })},
		{"bad/offset-of-minus-25-hours", changed([](ZoneFile &z) { z.block.types[2].offset = -90000; })},
		{"bad/offset-of-minus-2-to-the-31", changed([](ZoneFile &z) { z.block.types[2].offset = INT32_MIN; })},
		{"bad/offset-of-26-hours", changed([](ZoneFile &z) { z.block.types[2].offset = 93600; })},
		{"bad/transitions-out-of-order", changed([](ZoneFile &z) {
			 std::swap(z.block.times[0], z.block.times[1]);
		 })},
		{"bad/transitions-at-the-same-time", changed([](ZoneFile &z) { z.block.times[0] = z.block.times[1]; })},
		{"bad/type-index-past-the-types", changed([](ZoneFile &z) { z.block.indexes[1] = 3; })},
		{"bad/leap-seconds-out-of-order", changed([](ZoneFile &z) {
			 z.block.leaps = {{94694401, 1}, {78796800, 2}};
		 })},
		{"bad/leap-second-correction-jumps", changed([](ZoneFile &z) { z.block.leaps = {{78796800, 2}}; })},
		{"bad/leap-second-before-1970", changed([](ZoneFile &z) { z.block.leaps = {{-1, 1}}; })},
		{"bad/leap-seconds-at-the-same-time", changed([](ZoneFile &z) {
			 z.block.leaps = {{78796800, 1}, {78796800, 2}};
		 })},
		// Only version 4 marks the table's expiry, and only with its last entry.
		{"bad/leap-second-correction-unchanged", changed([](ZoneFile &z) {
			 z.block.leaps = {{78796800, 1}, {94694401, 1}};
		 })},
		{"bad/version-4-expiry-before-the-last-leap-second", changed([](ZoneFile &z) {
			 z.version = '4';
			 z.block.leaps = {{78796800, 1}, {94694401, 1}, {126230402, 2}};
		 })},
		{"bad/footer-missing", changed([](ZoneFile &z) {
			 z.footer_open.clear();
			 z.footer.clear();
			 z.footer_close.clear();
		 })},
		{"bad/footer-opened-by-a-space", changed([](ZoneFile &z) { z.footer_open = " "; })},
		{"bad/footer-without-its-newline", changed([](ZoneFile &z) { z.footer_close.clear(); })},
		{"bad/footer-with-a-nul", changed([](ZoneFile &z) { z.footer = std::string("<+0545>-5:45\0", 13); })},
		{"bad/footer-garbage", changed([](ZoneFile &z) { z.footer = "Kathmandu, please"; })},
		{"bad/footer-offset-out-of-range", changed([](ZoneFile &z) { z.footer = "<+2545>-25:45"; })},
		{"bad/footer-rule-out-of-range", changed([](ZoneFile &z) {
			 z.footer = "<+0545>-5:45<+0645>,M13.5.0,M10.5.0";
		 })},
		{"bad/the-only-newline-at-the-end", [&] {
			 std::string b = base;
			 return b.erase(b.size() - kathmandu().footer.size() - 2, 1);
		 }()},
	};
	// The first block left out, the second header right after the first: a
	// reader that went on when the block its header counts was not there
	// would read on from the second header.
	files.push_back({"bad/header-1-timecnt-too-large-before-header-2", [&] {
				 ZoneFile z = kathmandu();
				 z.lies.push_back({0, 3, 1000});
				 std::string b = zone_file_bytes(z);
				 return b.erase(44, header_and_block(z, 0).size() - 44);
			 }()});
	for (int header = 0; header < 2; header++)
		for (int field = 0; field < 6; field++)
			files.push_back({"bad/header-" + std::to_string(header + 1) + "-" + count_names[field] + "-too-large",
					 changed([&](ZoneFile &z) { z.lies.push_back({header, field, 1000}); })});

	for (const char *sub : {"", "/good", "/bad"})
		mkdir((folder + sub).c_str(), 0755);
	for (const auto &[name, content] : files) {
		FILE *f = fopen((folder + "/" + name).c_str(), "wb");
		if (!f || fwrite(content.data(), 1, content.size(), f) != content.size() || fclose(f) != 0) {
			perror(name.c_str());
			return 1;
		}
	}
	return 0;
}
