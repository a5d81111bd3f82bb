// Runs a program with its clock calls refused, as a kernel older than 5.1
// refuses 32-bit x86's clock_gettime64 (ENOSYS), or a sandbox's filter
// refuses what it was not told to allow (EPERM); every other call goes
// through. clock_gettime is the old 32-bit x86 call and x86-64's only one.
// usage: refuse_clock CALL=ENOSYS|EPERM... PROGRAM [ARGUMENT...]
//   CALL: clock_gettime64 or clock_gettime
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The calls' numbers, each processor's own.
struct Call {
	const char *name;
	unsigned arch, number;
};
const Call calls[] = {
	{"clock_gettime64", AUDIT_ARCH_I386, 403},
	{"clock_gettime", AUDIT_ARCH_I386, 265},
	{"clock_gettime", AUDIT_ARCH_X86_64, 228},
};

int usage()
{
	fprintf(stderr, "usage: refuse_clock clock_gettime64|clock_gettime=ENOSYS|EPERM... PROGRAM [ARGUMENT...]\n");
	return 2;
}

}  // namespace

int main(int argc, char **argv)
{
	// For each call refused: is it this processor's and this call? then the error.
	std::vector<sock_filter> filter;
	int first = 1;
	for (; first < argc && strchr(argv[first], '='); first++) {
		const std::string refusal = argv[first], name = refusal.substr(0, refusal.find('=')),
				  error_name = refusal.substr(refusal.find('=') + 1);
		if (error_name != "ENOSYS" && error_name != "EPERM")
			return usage();
		const unsigned error = error_name == "ENOSYS" ? ENOSYS : EPERM;
		bool known = false;
		for (const Call &call : calls) {
			if (name != call.name)
				continue;
			known = true;
			filter.insert(filter.end(), {
				BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
				BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call.arch, 0, 3),
				BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
				BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call.number, 0, 1),
				BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),
			});
		}
		if (!known)
			return usage();
	}
	if (filter.empty() || first == argc)
		return usage();
	filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
	sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
	// Without new privileges a process that is not privileged may set a
	// filter, and none of the programs it starts gains any.
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
		perror("refuse_clock: seccomp");
		return 2;
	}
	execv(argv[first], argv + first);
	perror(argv[first]);
	return 127;
}
