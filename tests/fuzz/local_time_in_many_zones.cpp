// The sanitizer row's converter: what local_time_at prints for one zone, for
// many zones in one process, so that the sanitizers' start-up is paid once,
// not once a zone. Each line of LIST is a TZ value, a tab and its instants
// (SECONDS.NANOSECONDS, a space between); each zone's local times are
// printed a line each, as local_time_at prints them, then an empty line.
//
// The reader keeps a zone file in one static buffer, where the address
// sanitizer sees no read past the file's end (and would find the zone read
// before it there). So each zone, file or rule, is read again from a copy
// of exactly its size and converted from there; the reader's own read of
// TZ, its lookup, open and read, must give the same times, or the run stops.
// usage: local_time_in_many_zones LIST
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sanitizer/common_interface_defs.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "local_time_line.h"
#include "systemtime.h"
#include "zone.h"

namespace {

std::string tz_now;  // the zone being converted, for the message of a stop

[[noreturn]] void stop(const std::string &why)
{
	fprintf(stderr, "local_time_in_many_zones: TZ=%s: %s\n", tz_now.c_str(), why.c_str());
	exit(1);
}

std::unique_ptr<unsigned char[]> exact_copy(const std::string &bytes)
{
	std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
	memcpy(copy.get(), bytes.data(), bytes.size());
	return copy;
}

// The file a TZ that the reader found a file for names: a colon first or
// not, under TZDIR or the system's zones unless it is a path.
std::string zone_file_path(const std::string &tz)
{
	std::string name = tz.substr(tz[0] == ':');
	const char *dir = getenv("TZDIR");
	return name[0] == '/' ? name : std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
}

void convert(const std::string &instants)
{
	if (setenv("TZ", tz_now.c_str(), 1) != 0)
		stop("cannot set TZ");
	Zone read{};
	read_local_zone(&read);

	// The same zone from memory of its own size: a file's bytes, a rule's text
	// (with no NUL after it), or UTC when the reader found neither.
	Zone exact{};
	std::string bytes;
	if (read.typecnt > 0) {
		std::ifstream file(zone_file_path(tz_now), std::ios::binary);
		bytes.assign(std::istreambuf_iterator<char>(file), {});
	} else if (read.has_rule) {
		bytes = tz_now;
	}
	std::unique_ptr<unsigned char[]> copy = exact_copy(bytes);
	if (read.typecnt > 0 && !read_zone_file(copy.get(), bytes.size(), &exact))
		stop("the reader read its file, but not the file's copy");
	if (read.typecnt == 0 && read.has_rule) {
		exact.has_rule = read_rule(reinterpret_cast<const char *>(copy.get()), bytes.size(), &exact.rule);
		if (!exact.has_rule)
			stop("the reader read its rule, but not the rule's copy");
	}

	std::istringstream words(instants);
	for (std::string word; words >> word;) {
		timespec instant;
		if (!read_instant(word.c_str(), &instant))
			stop("not SECONDS.NANOSECONDS: " + word);
		SYSTEMTIME st = systemtime_in(exact, instant), own = systemtime_in(read, instant);
		if (memcmp(&st, &own, sizeof st) != 0)
			stop("the reader's own read converts " + word + " otherwise");
		print_local_time(st);
	}
	// Each zone's lines out before the next is read: a sanitizer's stop
	// would lose what is still buffered, and the suite would blame a zone
	// that was converted.
	printf("\n");
	fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
	// A sanitizer's report names the code, not the zone it was converting.
	__sanitizer_set_death_callback([] { fprintf(stderr, "local_time_in_many_zones: stopped in TZ=%s\n", tz_now.c_str()); });
	if (argc != 2) {
		fprintf(stderr, "usage: local_time_in_many_zones LIST\n");
		return 2;
	}
	std::ifstream list(argv[1]);
	if (!list) {
		fprintf(stderr, "local_time_in_many_zones: cannot read %s\n", argv[1]);
		return 2;
	}
	for (std::string line; std::getline(list, line);) {
		size_t tab = line.find('\t');
		if (tab == std::string::npos)
			stop("no tab in the line: " + line);
		tz_now = line.substr(0, tab);
		convert(line.substr(tab + 1));
	}
	return fflush(stdout) == 0 ? 0 : 1;
}
