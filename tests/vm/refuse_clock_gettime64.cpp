// Runs a program with 32-bit x86's clock_gettime64 refused, as a kernel
// older than 5.1 (ENOSYS) or a sandbox's filter (EPERM) refuses it; every
// other call, and every call of another processor's program, goes through.
// usage: refuse_clock_gettime64 ENOSYS|EPERM PROGRAM [ARGUMENT...]
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
	if (argc < 3 || (strcmp(argv[1], "ENOSYS") != 0 && strcmp(argv[1], "EPERM") != 0)) {
		fprintf(stderr, "usage: refuse_clock_gettime64 ENOSYS|EPERM PROGRAM [ARGUMENT...]\n");
		return 2;
	}
	const unsigned error = strcmp(argv[1], "ENOSYS") == 0 ? ENOSYS : EPERM;
	// The number is 32-bit x86's alone; the filter looks at it only in a
	// program of that processor.
	const unsigned i386_clock_gettime64 = 403;
	sock_filter filter[] = {
		BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
		BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_I386, 0, 3),
		BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
		BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, i386_clock_gettime64, 0, 1),
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),
		BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	};
	sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
	// Without new privileges a process that is not privileged may set a
	// filter, and none of the programs it starts gains any.
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
		perror("refuse_clock_gettime64: seccomp");
		return 2;
	}
	execv(argv[2], argv + 2);
	perror(argv[2]);
	return 127;
}
