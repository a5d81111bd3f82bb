/*
 * The job's floor: the least horvit's job can cost. It makes the system
 * calls horvit makes for a zone file, in the same order (bench.sh holds
 * them to horvit's), and nothing more: linked at a fixed address, so it
 * relocates nothing; the zone file read by its path and never looked at;
 * the time of day printed in UTC.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static char zone[65536];

int main(void)
{
	struct timespec now;
	struct stat status;

	/* Chosen here, line buffering spares musl's ioctl asking for a terminal. */
	setvbuf(stdout, NULL, _IOLBF, 0);
	/* The call itself, as horvit makes it: musl's clock_gettime would go
	   through the vDSO, with no system call to trace. */
	syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
	int fd = open("/usr/share/zoneinfo/Europe/Paris", O_RDONLY);
	fstat(fd, &status);
	read(fd, zone, sizeof zone);
	close(fd);
	long second = now.tv_sec % 86400;
	printf("%02ld:%02ld:%02ld.%03ld\n", second / 3600, second / 60 % 60, second % 60, now.tv_nsec / 1000000);
	return close(1);
}
