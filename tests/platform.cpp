#include "platform.h"

#include <stdexcept>

#include "qemu_user.h"
#include "virtual_machine.h"
#include "wine.h"

Launch Platform::launch(const std::string &executable, const std::vector<std::string> &args) const
{
	Launch l;
	l.argv = via;
	l.argv.push_back(executable);
	l.argv.insert(l.argv.end(), args.begin(), args.end());
	l.env = env;
	return l;
}

std::vector<Outcome> run_here(const std::vector<Launch> &launches)
{
	std::vector<Outcome> outcomes;
	for (const Launch &launch : launches)
		outcomes.push_back(run(launch));
	return outcomes;
}

// A row per build. Each runs the behaviour table's cases for its kind, the
// Linux rows theirs and the Windows rows theirs (behaviour_table.cpp), and
// the tests written for that kind; the zone reader's groups run on the
// Linux rows and on the sanitizer row of their own.
std::vector<Platform> platforms()
{
	auto scratch = [](const std::string &name) { return std::string(SCRATCH_DIR) + "/" + name; };
	auto build = [](const std::string &preset, const char *program) {
		return std::string(BUILD_DIR) + "/" + preset + "/" + program;
	};
	// The Linux builds for other processors: preset linux-<target>, qemu's
	// name for the processor, and Debian's baseline CPU for it (qemu cannot
	// emulate s390x's, the z196, so s390x runs on qemu's default).
	const struct {
		const char *target, *qemu_arch, *cpu;
	} foreign[] = {
		{"aarch64", "aarch64", "cortex-a53"},
		{"i686", "i386", "pentium2"},
		{"armhf", "arm", "cortex-a7"},
		{"armel", "arm", "arm926"},
		{"ppc64le", "ppc64le", "power8"},
		{"s390x", "s390x", ""},
		{"mips64el", "mips64el", "MIPS64R2-generic"},
		{"mipsel", "mipsel", "24Kf"},
	};
	const std::string native = build("native", "horvit");
	auto strace = [native](const std::string &log) {
		Launch l;
		// Strings whole, up to a path of PATH_MAX characters.
		l.argv = {"strace", "-qq", "-s", "8192", "-o", log, native};
		return l;
	};
	std::vector<Platform> list = {{"native", {}, native, {}, false, scratch("native"), run_here, strace}};
	for (const auto &f : foreign) {
		std::string name = std::string("linux_") + f.target + "_under_qemu";
		list.push_back(under_qemu_user(name, f.qemu_arch, f.cpu, build(std::string("linux-") + f.target, "horvit"),
					       scratch(name)));
	}
	list.push_back(under_wine("win64_under_wine", build("win64", "horvit.exe"), scratch("win64_under_wine")));
	list.push_back(in_virtual_machine("win32_in_wine_in_vm", build("win32", "horvit.exe"),
					  scratch("win32_in_wine_in_vm")));
	return list;
}

Platform platform_named(const std::string &name)
{
	for (const Platform &p : platforms())
		if (p.name == name)
			return p;
	throw std::invalid_argument("no platform " + name);
}
