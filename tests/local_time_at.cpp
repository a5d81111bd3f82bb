// Converts the instants on its command line (SECONDS.NANOSECONDS) to the local
// time in TZ, one line each: lets the suite check the conversion through the
// zone reader that the program ships with, as built for each processor.
#include <stdio.h>
#include <stdlib.h>

#include "systemtime.h"

int main(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		char *end;
		timespec instant{};
		instant.tv_sec = static_cast<time_t>(strtoll(argv[i], &end, 10));
		if (*end == '.')
			instant.tv_nsec = strtol(end + 1, &end, 10);
		if (*end != '\0') {
			fprintf(stderr, "local_time_at: not SECONDS.NANOSECONDS: %s\n", argv[i]);
			return 2;
		}
		SYSTEMTIME st = local_systemtime(instant);
		printf("%04d-%02d-%02d %d %02d:%02d:%02d.%03d\n", st.wYear, st.wMonth, st.wDay,
		       st.wDayOfWeek, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
	}
	return fflush(stdout) == 0 ? 0 : 1;
}
