// horvit: print the local time of day to the millisecond, HH:MM:SS.mmm.

// <stdio.h> comes first: with mingw-w64, any C++ library header seen before it
// swaps the runtime's printf for the toolchain's own.
#include <stdio.h>
#include <errno.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include "systemtime.h"
#endif

// A line that never reached its file must not end in status 0: a script
// running `horvit >file` on a full disk would believe it had the time.
static int close_stdout()
{
	if (fflush(stdout) == 0 && !ferror(stdout) && fclose(stdout) == 0)
		return 0;
	fprintf(stderr, "horvit: write error: %s\n", strerror(errno));
	return 1;
}

int main()
{
	SYSTEMTIME st;

#ifdef _WIN32
	GetLocalTime(&st);  // cannot fail
#else
	// Line buffering is what musl gives standard output for its first line
	// anyway; chosen by musl, it costs a system call before the first write
	// (is this a terminal?) that decides only how later lines are buffered.
	setvbuf(stdout, NULL, _IOLBF, 0);
	// A sandbox may refuse the clock call: a time made up in its place
	// would pass for the time.
	if (!GetLocalTime(&st)) {
		fprintf(stderr, "horvit: cannot read the clock: %s\n", strerror(errno));
		return 1;
	}
#endif
	printf("%02d:%02d:%02d.%03d\n", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
	return close_stdout();
}
