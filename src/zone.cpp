// The zone TZ names: where it is looked up, the one read of its file, and the offset at an instant.
#include "zone.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zone_internal.h"

namespace {

int32_t type_offset(const Zone &zone, uint32_t type) { return signed32(zone.types + size_t{type} * 6); }

// Room for the largest zone file tz's reference code reads (about 34 KB); a
// file that fills it is no zone file. Its section goes last in memory
// (cmake/zone-bytes-last.ld): the C library's statics before it then share
// the page the kernel has already touched, and only the file's bytes reach a
// new one.
__attribute__((section(".zone_bytes"))) unsigned char zone_bytes[65536];

// Reads the zone file at path; *opened tells whether there was one to open.
bool read_zone_at(const char *path, Zone *zone, bool *opened)
{
	// Never blocks: a FIFO or a device opens at once and is refused below.
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
	*opened = fd >= 0;
	if (fd < 0)
		return false;
	struct stat st;
	size_t size = 0;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < static_cast<off_t>(sizeof zone_bytes)) {
		// One read, unless the file system hands the file over in parts.
		while (size < static_cast<size_t>(st.st_size)) {
			ssize_t n = read(fd, zone_bytes + size, sizeof zone_bytes - size);
			if (n <= 0)
				break;
			size += static_cast<size_t>(n);
		}
	}
	close(fd);
	return size > 0 && size < sizeof zone_bytes && read_zone_file(zone_bytes, size, zone);
}

// A name is looked up under TZDIR, or the system's zones; never a path cut short.
bool read_named_zone(const char *name, Zone *zone, bool *opened)
{
	*opened = false;
	if (name[0] == '/')
		return read_zone_at(name, zone, opened);
	const char *dir = getenv("TZDIR");
	if (!dir || !*dir)
		dir = "/usr/share/zoneinfo";
	// Built where the file is then read, which open() is done with by then:
	// a buffer of its own would be one more page to fault in.
	static_assert(PATH_MAX <= sizeof zone_bytes, "a path fits where the zone is read");
	char *path = reinterpret_cast<char *>(zone_bytes);
	size_t dir_length = strlen(dir), name_length = strlen(name);
	if (dir_length + 1 + name_length >= PATH_MAX)
		return false;
	memcpy(path, dir, dir_length);
	path[dir_length] = '/';
	memcpy(path + dir_length + 1, name, name_length + 1);
	return read_zone_at(path, zone, opened);
}

bool read_tz_rule(const char *tz, Zone *zone)
{
	*zone = Zone{};
	zone->has_rule = read_rule(tz, strlen(tz), &zone->rule);
	return zone->has_rule;
}

}  // namespace

int32_t utc_offset(const Zone &zone, int64_t t)
{
	uint32_t n = zone.timecnt, size = zone.time_size;
	if (n == 0 || t >= time_at(zone.times + size_t{n - 1} * size, size)) {
		if (zone.has_rule)
			return rule_offset(zone.rule, t);
		if (n > 0)
			return type_offset(zone, zone.indexes[n - 1]);
		return zone.typecnt > 0 ? type_offset(zone, 0) : 0;
	}
	// Time type 0 before the first transition, as the format says.
	if (t < time_at(zone.times, size))
		return type_offset(zone, 0);
	// The last transition at or before t: times[low] <= t < times[high].
	uint32_t low = 0, high = n - 1;
	while (high - low > 1) {
		uint32_t middle = low + (high - low) / 2;
		if (time_at(zone.times + size_t{middle} * size, size) <= t)
			low = middle;
		else
			high = middle;
	}
	return type_offset(zone, zone.indexes[low]);
}

void read_local_zone(Zone *zone)
{
	const char *tz = getenv("TZ");
	bool found, opened;
	if (!tz)
		found = read_zone_at("/etc/localtime", zone, &opened);
	else if (tz[0] == ':')
		found = read_named_zone(tz + 1, zone, &opened);
	else  // the file first, as other readers do (EST5EDT is a zone file too); a rule if there is none
		found = tz[0] != '\0' && (read_named_zone(tz, zone, &opened) || (!opened && read_tz_rule(tz, zone)));
	if (!found)
		*zone = Zone{};
}
