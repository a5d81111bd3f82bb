#include "qemu_user.h"

Platform under_qemu_user(const std::string &name, const std::string &qemu_arch, const std::string &cpu,
			 const std::string &program, const std::string &scratch)
{
	// The program is static, so QEMU needs no sysroot and no binfmt entry.
	std::vector<std::string> via = {"qemu-" + qemu_arch + "-static"};
	if (!cpu.empty())
		via.insert(via.end(), {"-cpu", cpu});
	auto traced = [via, program](const std::string &log) {
		Launch l;
		l.argv = via;
		l.argv.insert(l.argv.end(), {"-strace", "-D", log, program});
		return l;
	};
	return {name, via, program, {}, false, scratch, run_here, traced};
}
