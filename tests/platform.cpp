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

// A row per build: every behaviour in the table runs on each of them.
std::vector<Platform> platforms()
{
	auto scratch = [](const std::string &name) { return std::string(SCRATCH_DIR) + "/" + name; };
	return {
		{"native", {}, HORVIT_NATIVE_EXE, {}, false, scratch("native"), run_here},
		under_qemu_user("linux_aarch64_under_qemu", "aarch64", HORVIT_AARCH64_EXE,
				scratch("linux_aarch64_under_qemu")),
		under_wine("win64_under_wine", HORVIT_WIN64_EXE, scratch("win64_under_wine")),
		in_virtual_machine("win32_in_wine_in_vm", HORVIT_WIN32_EXE, scratch("win32_in_wine_in_vm")),
	};
}

Platform platform_named(const std::string &name)
{
	for (const Platform &p : platforms())
		if (p.name == name)
			return p;
	throw std::invalid_argument("no platform " + name);
}
