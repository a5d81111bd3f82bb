#include "virtual_machine.h"

#include <cstdio>
#include <filesystem>

#include "case_file.h"

namespace {

std::string cases_file(const std::string &scratch) { return scratch + "/cases"; }
std::string results_file(const std::string &scratch) { return scratch + "/results"; }

std::vector<Outcome> recorded(const std::string &scratch, const std::vector<Launch> &launches)
{
	std::vector<std::string> cases;
	for (const Launch &l : launches_in(read_file(cases_file(scratch))))
		cases.push_back(serialize(l));
	std::vector<Outcome> results = outcomes_in(read_file(results_file(scratch)));

	std::vector<Outcome> outcomes;
	for (const Launch &launch : launches) {
		Outcome o;
		o.err = "not run: the virtual machine's last boot did not run this case";
		for (size_t i = 0; i < cases.size() && i < results.size(); ++i)
			if (cases[i] == serialize(launch))
				o = results[i];
		outcomes.push_back(o);
	}
	return outcomes;
}

}  // namespace

Platform in_virtual_machine(const std::string &name, const std::string &program, const std::string &scratch)
{
	// The guest sees this machine's files at the same paths, and its `wine`
	// starts the 32-bit loader.
	Platform vm{name,
		    {"wine"},
		    program,
		    {},
		    true,
		    scratch,
		    [scratch](const std::vector<Launch> &launches) { return recorded(scratch, launches); }};
	vm.wine_up = true;
	return vm;
}

std::string clock_trace(const Platform &vm, const std::string &name)
{
	return vm.scratch + "/clock-refused-" + name;
}

static Launch with_clock_refused(const Platform &vm, const std::string &name, const std::vector<std::string> &refusals)
{
	Launch l;
	l.argv = {"strace", "-qq", "-o", clock_trace(vm, name), REFUSE_CLOCK};
	l.argv.insert(l.argv.end(), refusals.begin(), refusals.end());
	l.argv.push_back(BUILD_DIR "/linux-i686/horvit");
	l.env = {{"TZ", "Asia/Kathmandu"}};
	return l;
}

Launch with_clock_gettime64_refused(const Platform &vm, const std::string &error)
{
	return with_clock_refused(vm, error, {"clock_gettime64=" + error});
}

Launch with_both_clock_calls_refused(const Platform &vm)
{
	return with_clock_refused(vm, "both", {"clock_gettime64=ENOSYS", "clock_gettime=EPERM"});
}

std::string boot_and_run(const Platform &platform, const std::vector<Launch> &launches)
{
	std::string cases;
	for (const Launch &l : launches)
		cases += serialize(l);
	std::filesystem::remove_all(platform.scratch);
	std::filesystem::create_directories(platform.scratch);
	write_file(cases_file(platform.scratch), cases);

	// The prefix is made once, by the suite's win32_wine_prefix test.
	if (!std::filesystem::is_directory(std::string(BUILD_DIR) + "/vm/wineprefix-win32"))
		return "virtual machine: no Wine prefix in " BUILD_DIR "/vm: run tests/vm/prefix.sh first\n";
	const int limit = 1200;
	Launch boot;
	boot.argv = {VM_BOOT_SCRIPT, BUILD_DIR, platform.scratch, std::to_string(limit),
		     "/bin/sh", VM_GUEST_SCRIPT, "cases", BUILD_DIR, platform.scratch, VM_RUN_CASES};
	boot.limit_seconds = limit + 60;
	Outcome booted = run(boot);
	// What each step took, kept in the test's log.
	printf("%s", booted.err.c_str());
	std::string failure = booted.exit_status == 0 ? "" : booted.err + "virtual machine: boot.sh failed\n";

	size_t done = outcomes_in(read_file(results_file(platform.scratch))).size();
	if (done < launches.size()) {
		std::string argv;
		for (const std::string &a : launches[done].argv)
			argv += " " + a.substr(0, 60);
		failure += "virtual machine: case " + std::to_string(done + 1) + " of " +
			   std::to_string(launches.size()) + " did not finish:" + argv + "\n";
	}
	return failure;
}
