// Converts the instants on its command line (SECONDS.NANOSECONDS) to the local
// time in TZ, one line each: lets the suite check the conversion through the
// zone reader that the program ships with, as built for each processor.
#include <stdio.h>

#include "local_time_line.h"
#include "systemtime.h"

int main(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		timespec instant;
		if (!read_instant(argv[i], &instant)) {
			fprintf(stderr, "local_time_at: not SECONDS.NANOSECONDS: %s\n", argv[i]);
			return 2;
		}
		print_local_time(local_systemtime(instant));
	}
	return fflush(stdout) == 0 ? 0 : 1;
}
