// What local_time_at prints for one zone, for many zones in one process, so
// that a process's start-up is paid once, not once a zone: under qemu, and
// more so under the sanitizers. Each line of LIST is a TZ value, a tab and
// its instants (SECONDS.NANOSECONDS, a space between); each zone's local
// times are printed a line each, as local_time_at prints them, then an
// empty line.
//
// The reader keeps a zone file in one static buffer, where the address
// sanitizer sees no read past the file's end (and would find the zone read
// before it there). So each zone, file or rule, is read again from a copy
// of exactly its size and converted from there; the reader's own read of
// TZ, its lookup, open and read, must give the same times, or the run stops.
// The C library's calls alone, as local_time_at: it is built on musl too.
// usage: local_time_in_many_zones LIST
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef HORVIT_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

#include "local_time_line.h"
#include "systemtime.h"
#include "zone.h"

namespace {

const char *tz_now = "";  // the zone being converted, for the message of a stop

[[noreturn]] void stop(const char *why, const char *what = "", int status = 1)
{
	fprintf(stderr, "local_time_in_many_zones: TZ=%s: %s%s\n", tz_now, why, what);
	exit(status);
}

// The whole of the file at path, in memory of exactly its size; null if it
// cannot be read.
unsigned char *read_whole(const char *path, size_t *size)
{
	FILE *file = fopen(path, "rb");
	if (!file)
		return nullptr;
	size_t used = 0, room = 4096;
	unsigned char *bytes = static_cast<unsigned char *>(malloc(room));
	for (size_t got; bytes && (got = fread(bytes + used, 1, room - used, file)) > 0;)
		if ((used += got) == room) {
			unsigned char *more = static_cast<unsigned char *>(realloc(bytes, room *= 2));
			if (!more)
				free(bytes);
			bytes = more;
		}
	const bool failed = !bytes || ferror(file);
	fclose(file);
	unsigned char *exact = failed ? nullptr : static_cast<unsigned char *>(malloc(used ? used : 1));
	if (exact)
		memcpy(exact, bytes, used);
	free(bytes);
	*size = used;
	return exact;
}

// The file a TZ that the reader found a file for names: a colon first or
// not, under TZDIR or the system's zones unless it is a path.
char *zone_file_path(const char *tz)
{
	const char *name = tz + (tz[0] == ':');
	const char *dir = getenv("TZDIR");
	if (name[0] == '/' || !dir || !*dir)
		dir = name[0] == '/' ? "" : "/usr/share/zoneinfo";
	char *path = static_cast<char *>(malloc(strlen(dir) + 1 + strlen(name) + 1));
	if (path)
		sprintf(path, "%s%s%s", dir, *dir ? "/" : "", name);
	return path;
}

void convert(char *instants)
{
	if (setenv("TZ", tz_now, 1) != 0)
		stop("cannot set TZ");
	Zone read{};
	read_local_zone(&read);

	// The same zone from memory of its own size: a file's bytes, a rule's text
	// (with no NUL after it), or UTC when the reader found neither.
	Zone exact{};
	unsigned char *copy = nullptr;
	if (read.typecnt > 0) {
		char *path = zone_file_path(tz_now);
		size_t size = 0;
		copy = path ? read_whole(path, &size) : nullptr;
		free(path);
		if (!copy || !read_zone_file(copy, size, &exact))
			stop("the reader read its file, but not the file's copy");
	} else if (read.has_rule) {
		const size_t length = strlen(tz_now);
		copy = static_cast<unsigned char *>(malloc(length ? length : 1));
		if (!copy)
			stop("out of memory");
		memcpy(copy, tz_now, length);
		exact.has_rule = read_rule(reinterpret_cast<const char *>(copy), length, &exact.rule);
		if (!exact.has_rule)
			stop("the reader read its rule, but not the rule's copy");
	}

	for (char *word = strtok(instants, " "); word; word = strtok(nullptr, " ")) {
		timespec instant;
		if (!read_instant(word, &instant))
			stop("not SECONDS.NANOSECONDS: ", word, 2);  // as local_time_at
		SYSTEMTIME st = systemtime_in(exact, instant), own = systemtime_in(read, instant);
		if (memcmp(&st, &own, sizeof st) != 0)
			stop("the reader's own read converts otherwise: ", word);
		print_local_time(st);
	}
	free(copy);
	// Each zone's lines out before the next is read: a stop would lose what
	// is still buffered, and the suite would blame a zone that was converted.
	printf("\n");
	fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
#ifdef HORVIT_SANITIZED
	// A sanitizer's report names the code, not the zone it was converting.
	__sanitizer_set_death_callback([] { fprintf(stderr, "local_time_in_many_zones: stopped in TZ=%s\n", tz_now); });
#endif
	if (argc != 2) {
		fprintf(stderr, "usage: local_time_in_many_zones LIST\n");
		return 2;
	}
	FILE *list = fopen(argv[1], "r");
	if (!list) {
		fprintf(stderr, "local_time_in_many_zones: cannot read %s\n", argv[1]);
		return 2;
	}
	char *line = nullptr;
	size_t room = 0;
	for (ssize_t length; (length = getline(&line, &room, list)) > 0;) {
		if (line[length - 1] == '\n')
			line[length - 1] = '\0';
		char *tab = strchr(line, '\t');
		if (!tab)
			stop("no tab in the line: ", line);
		*tab = '\0';
		tz_now = line;
		convert(tab + 1);
	}
	tz_now = "";
	free(line);
	fclose(list);
	return fflush(stdout) == 0 ? 0 : 1;
}
