// Zone files written from their parts, as RFC 9636 lays them out: the suite's
// fixtures (zones/make_zone_files.cpp) and the generated files it holds the
// zone reader to glibc on.
#ifndef HORVIT_TESTS_ZONE_FILE_WRITER_H
#define HORVIT_TESTS_ZONE_FILE_WRITER_H

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

struct TimeType {
	int32_t offset;
	uint8_t isdst;
	uint8_t abbreviation;  // index into the characters
};

struct Block {
	std::vector<int64_t> times;
	std::vector<uint8_t> indexes;
	std::vector<TimeType> types;
	std::string chars;
	std::vector<std::pair<int64_t, int32_t>> leaps;  // time, correction
	uint32_t isutcnt = 0, isstdcnt = 0;  // their indicators are all 0
};

struct ZoneFile {
	char version = '2';  // '\0' for version 1
	Block block;         // the 64-bit block from version 2 on, and the 32-bit one...
	std::optional<Block> block32;  // ...unless this is given for it
	std::string footer;  // between the newlines, from version 2 on
	// Counts the headers state whatever the data: {header 0 or 1, field 0-5, value}.
	std::vector<std::tuple<int, int, uint32_t>> lies;
	std::string footer_open = "\n", footer_close = "\n";
};

// The header and data block: `which` 0 for the first (32-bit times), 1 for
// the second (64-bit times).
std::string header_and_block(const ZoneFile &z, int which);

// The whole file.
std::string zone_file_bytes(const ZoneFile &z);

#endif
