// Each Linux build as the kernel loads it: static-pie, so that its image
// lands at a random address with no dynamic loader to find, RELRO, a stack
// that cannot run code, on x86 data apart from code, and the memory laid
// out for few page faults; and as it asks the kernel for the time.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "behaviour_table.h"
#include "case_file.h"
#include "time_of_day.h"
#include "virtual_machine.h"

namespace {

class LinuxBuild : public testing::TestWithParam<Platform> {};

// The calls of a trace, a line each, that `call` finds, as `named` names them.
std::vector<std::string> calls_in(const std::string &trace, const std::regex &call,
				  const std::function<std::string(const std::smatch &)> &named)
{
	std::vector<std::string> calls;
	std::istringstream lines(trace);
	for (std::string line; std::getline(lines, line);) {
		std::smatch m;
		if (std::regex_search(line, m, call))
			calls.push_back(named(m));
	}
	return calls;
}

// Each program header's flags and the sections in it, from readelf's
// program headers and their mapping to sections.
std::vector<std::pair<std::string, std::string>> segments(const std::string &readelf)
{
	std::vector<std::pair<std::string, std::string>> list;
	const std::regex header(R"(^\s+[A-Z_]+\s+0x\S+(\s+\S+){4}\s+([RWE ]+?)\s+0x[0-9a-f]+$)");
	const std::regex mapping(R"(^\s+(\d+)(\s+.*)?$)");
	bool in_mapping = false;
	std::istringstream lines(readelf);
	for (std::string line; std::getline(lines, line);) {
		std::smatch m;
		if (line.find("Segment Sections") != std::string::npos)
			in_mapping = true;
		else if (line.empty())
			in_mapping = false;
		else if (!in_mapping && std::regex_match(line, m, header))
			list.push_back({m[2].str(), ""});
		else if (in_mapping && std::regex_match(line, m, mapping) && std::stoul(m[1].str()) < list.size())
			list[std::stoul(m[1].str())].second = std::regex_replace(m[2].str(), std::regex(R"(^\s+|\s+$)"), "");
	}
	return list;
}

TEST_P(LinuxBuild, IsStaticPieWithANonExecutableStack)
{
	const Platform &p = GetParam();
	for (const std::string &program :
	     {p.program, p.beside("local_time_at"), p.beside("local_time_in_many_zones")}) {
		SCOPED_TRACE(program);
		Launch readelf;
		readelf.argv = {"readelf", "--file-header", "--program-headers", "--section-headers", "--dynamic", "--wide",
				program};
		Outcome o = run(readelf);
		ASSERT_EQ(o.exit_status, 0) << o.err;
		auto has = [&](const char *pattern) { return std::regex_search(o.out, std::regex(pattern)); };
		EXPECT_TRUE(has(R"(Type:\s+DYN\b)")) << o.out;
		EXPECT_TRUE(has(R"(\(FLAGS_1\)\s+Flags:.*\bPIE\b)")) << o.out;
		EXPECT_FALSE(has(R"(\bINTERP\b)")) << "needs a dynamic loader:\n" << o.out;
		EXPECT_FALSE(has(R"(\(NEEDED\))")) << "needs a shared library:\n" << o.out;
		EXPECT_TRUE(has(R"(GNU_STACK(\s+\S+){5}\s+RW\s)")) << "the stack is missing or executable:\n" << o.out;
		// MIPS's linker makes none.
		EXPECT_TRUE(has(R"(\bGNU_RELRO\b)") || has(R"(Machine:\s+MIPS)")) << "no RELRO segment:\n" << o.out;
		// Start-up touches as few pages as it can (cmake/*.ld): the zone
		// buffer, all zeros, comes last in memory; where the linker keeps
		// code apart (x86), the read-only data lies beside the relocations,
		// in a segment that does not run.
		const bool x86 = has(R"(Machine:\s+(Advanced Micro Devices X86-64|Intel 80386))");
		EXPECT_TRUE(has(R"(\.zone_bytes\s+NOBITS\s)")) << "the zone buffer takes room in the file:\n" << o.out;
		size_t holding_rodata = 0, ending_with_the_zone = 0;
		for (const auto &[flags, sections] : segments(o.out)) {
			const std::string listed = " " + sections + " ";
			auto holds = [&](const char *section) { return listed.find(section) != std::string::npos; };
			ending_with_the_zone += listed.size() > 13 && listed.compare(listed.size() - 13, 13, " .zone_bytes ") == 0;
			if (!x86 || !holds(" .rodata "))
				continue;
			holding_rodata++;
			EXPECT_EQ(flags.find('E'), std::string::npos) << "read-only data that runs:\n" << o.out;
			EXPECT_TRUE(holds(" .rela.dyn ") || holds(" .rel.dyn ")) << "read-only data away from the relocations:\n"
										 << o.out;
		}
		EXPECT_EQ(ending_with_the_zone, 1u) << "the zone buffer is not last in its segment:\n" << o.out;
		EXPECT_EQ(holding_rodata, x86 ? 1u : 0u) << o.out;
	}
}

// The one reading is one system call, none through the vDSO, whose look-up
// costs a program that reads the clock once more than the call; a 32-bit
// build asks for the call with 64-bit time, so that instants past 2038 stay
// right.
TEST_P(LinuxBuild, ReadsTheClockWithOneSystemCall)
{
	const Platform &p = GetParam();
	std::filesystem::create_directories(p.scratch);
	const std::string log = p.scratch + "/system-calls";
	std::filesystem::remove(log);
	Outcome o = run(p.traced(log));
	ASSERT_EQ(o.exit_status, 0) << o.err;

	// Every call that reads or sets a clock, in order, and any ioctl: the
	// program chooses standard output's buffering itself, so nothing asks
	// whether it is a terminal.
	const std::regex clock_call(R"(^(\d+ )?(clock_\w+|gettimeofday|time|ioctl)\()");
	std::vector<std::string> calls =
		calls_in(read_file(log), clock_call, [](const std::smatch &m) { return m[2].str(); });
	const bool bits32 = read_file(p.program).at(4) == 1;  // the ELF header's class: ELFCLASS32
	EXPECT_EQ(calls, std::vector<std::string>{bits32 ? "clock_gettime64" : "clock_gettime"})
		<< "the system calls:\n" << read_file(log);
}

// The system calls of each form of TZ, named as this machine's kernel names
// them: the others' variants of a call (openat, fstat64, statx, the 64-bit
// time calls of 32-bit builds) count as the call.
std::vector<std::string> system_calls_in(const std::string &trace)
{
	static const std::map<std::string, std::string> same_as = {
		{"openat", "open"}, {"fstat64", "fstat"}, {"newfstatat", "fstat"}, {"fstatat64", "fstat"},
		{"statx", "fstat"}, {"clock_gettime64", "clock_gettime"},
	};
	return calls_in(trace, std::regex(R"(^(\d+ )?(\w+)\()"), [](const std::smatch &m) {
		auto same = same_as.find(m[2]);
		return same == same_as.end() ? m[2].str() : same->second;
	});
}

// From the clock reading to the exit, the program makes only the calls it
// needs: for a zone file one open, fstat, read and close; for a rule the
// look-up of a file of that name, which decides; then one write and the
// close of standard output. Before the clock, only the C library sets up
// the thread, each processor its own way. Where the suite traces the whole
// process, from execve on, that is 11 calls for a zone file and 8 for a
// rule; qemu starts the program itself, and its trace begins after.
TEST_P(LinuxBuild, MakesTheFewestSystemCallsForEachFormOfTz)
{
	const Platform &p = GetParam();
	const std::vector<std::string> file_calls = {"clock_gettime", "open", "fstat", "read", "close",
						     "writev", "close", "exit_group"};
	const std::vector<std::string> rule_calls = {"clock_gettime", "open", "writev", "close", "exit_group"};
	const struct {
		const char *label;
		std::optional<std::string> tz;
		const std::vector<std::string> &calls;
		size_t from_start;
	} forms[] = {
		{"a zone file by name", "Asia/Kathmandu", file_calls, 11},
		{"a zone file by name after a colon", ":Asia/Kathmandu", file_calls, 11},
		{"a zone file by path", ":/usr/share/zoneinfo/Asia/Kathmandu", file_calls, 11},
		{"TZ unset: /etc/localtime", std::nullopt, file_calls, 11},
		{"a rule", "EST5EDT,M3.2.0,M11.1.0", rule_calls, 8},
	};
	std::filesystem::create_directories(p.scratch);
	for (const auto &form : forms) {
		SCOPED_TRACE(form.label);
		const std::string log = p.scratch + "/system-calls-of-tz";
		std::filesystem::remove(log);
		Launch l = form.tz ? p.traced(log) : with_system_zone(p.traced(log));
		l.env.push_back({"TZ", form.tz});
		Outcome o = run(l);
		ASSERT_EQ(o.exit_status, 0) << o.err;
		std::vector<std::string> calls = system_calls_in(read_file(log));
		auto clock = std::find(calls.begin(), calls.end(), "clock_gettime");
		const std::set<std::string> start_up = {"execve", "arch_prctl", "set_thread_area", "set_tid_address"};
		for (auto call = calls.begin(); call != clock; ++call)
			EXPECT_TRUE(start_up.count(*call)) << *call << " before the clock:\n" << read_file(log);
		EXPECT_EQ(std::vector<std::string>(clock, calls.end()), form.calls)
			<< "the system calls:\n" << read_file(log);
		if (p.via.empty()) {
			EXPECT_EQ(calls.size(), form.from_start) << "the system calls:\n" << read_file(log);
		}
	}
}

// Each open call of a trace: its path, then its result and the error's text,
// "PATH = -1 (No such file or directory)", as strace and qemu both write it.
std::vector<std::string> opens_in(const std::string &log)
{
	const std::regex open_call(R"re(^(\d+ )?open(?:at)?\((AT_FDCWD, ?)?"([^"]*)"(\.\.\.)?,.*\) += (-?\d+)[^(]*(\(.*\))?$)re");
	return calls_in(read_file(log), open_call, [](const std::smatch &m) {
		return m[3].str() + m[4].str() + " = " + m[5].str() + (m[6].matched ? " " + m[6].str() : "");
	});
}

// A file system may hand a file over in parts, as network and FUSE file
// systems do. serve_in_parts serves Paris's zone file at most 100 bytes a
// read, in a mount namespace of the test's own: the program reads on until
// it has the whole file, a read for each part and none after, and prints
// Paris's time, where a single read would have found the zone cut short
// and printed UTC.
TEST_P(LinuxBuild, ReadsAZoneFileHandedOverInParts)
{
	const Platform &p = GetParam();
	const std::string zone_file = "/usr/share/zoneinfo/Europe/Paris", mountpoint = p.scratch + "/in-parts";
	const std::string served = mountpoint + "/Paris", log = p.scratch + "/system-calls-in-parts";
	const size_t part = 100, size = std::filesystem::file_size(zone_file);
	ASSERT_GT(size, 2 * part) << zone_file << " is too small to come in parts";
	std::filesystem::create_directories(mountpoint);
	std::filesystem::remove(log);
	Launch l = p.traced(log);
	l.argv.insert(l.argv.begin(),
		      {"unshare", "--mount", "--fork", "--kill-child", SERVE_IN_PARTS, zone_file, mountpoint});
	l.env.push_back({"TZ", ":" + served});
	l.limit_seconds = 20;
	Outcome o = run(l);
	EXPECT_EQ(read_file("/proc/self/mounts").find(mountpoint), std::string::npos) << "left mounted: " << mountpoint;
	ASSERT_EQ(o.exit_status, 0) << o.err;
	EXPECT_EQ(o.err, "");
	std::optional<long> printed = parse_report(o.out, "\n");
	ASSERT_TRUE(printed) << "output: [" << o.out << "]";
	const std::string tz = ":" + zone_file;
	long first = ms_of_day(glibc_local_time(o.before, tz)), last = ms_of_day(glibc_local_time(o.after, tz));
	EXPECT_TRUE(between_on_dial(first, *printed, last))
		<< "printed " << o.out << " outside [" << first << ", " << last << "] ms of the day in " << zone_file;

	// The descriptor the zone was opened on, and what each read of it returned.
	const std::string trace = read_file(log);
	std::vector<std::string> opens = opens_in(log);
	ASSERT_EQ(opens.size(), 1u) << "the system calls:\n" << trace;
	ASSERT_EQ(opens[0].rfind(served + " = ", 0), 0u) << "the system calls:\n" << trace;
	const std::string fd = opens[0].substr(served.size() + 3);
	ASSERT_TRUE(std::regex_match(fd, std::regex(R"(\d+)"))) << "the system calls:\n" << trace;
	const std::regex read_call("^(\\d+ )?read\\(" + fd + ", ?.*\\) += (-?\\d+)");
	std::vector<std::string> reads = calls_in(trace, read_call, [](const std::smatch &r) { return r[2].str(); });
	std::vector<std::string> parts;
	for (size_t at = 0; at < size; at += part)
		parts.push_back(std::to_string(std::min(part, size - at)));
	EXPECT_EQ(reads, parts) << "the system calls:\n" << trace;
}

// A path that would reach PATH_MAX with its NUL is never handed to the
// system, and one a character shorter is: TZDIR sets the length, in folders
// of at most 255 characters that do not exist, so an open finds nothing.
TEST_P(LinuxBuild, OpensAPathJustUnderPathMaxAndNoneThatReachesIt)
{
	const Platform &p = GetParam();
	const std::string name = "Asia/Kathmandu", log = p.scratch + "/system-calls-at-path-max";
	std::filesystem::create_directories(p.scratch);
	for (size_t length : {size_t{PATH_MAX} - 1, size_t{PATH_MAX}}) {
		SCOPED_TRACE("a path of " + std::to_string(length) + " characters");
		std::string dir = p.scratch + "/no-such-folder";
		while (dir.size() + 1 + name.size() < length)
			dir += "/" + std::string(std::min<size_t>(200, length - dir.size() - 2 - name.size()), 'd');
		ASSERT_EQ(dir.size() + 1 + name.size(), length);
		std::filesystem::remove(log);
		Launch l = p.traced(log);
		l.env.push_back({"TZ", ":" + name});
		l.env.push_back({"TZDIR", dir});
		Outcome o = run(l);
		ASSERT_EQ(o.exit_status, 0) << o.err;
		// TZDIR shown by its name, so that a failure prints what differs.
		auto shown = [&dir](std::string text) {
			for (size_t at; (at = text.find(dir)) != std::string::npos;)
				text.replace(at, dir.size(), "$TZDIR");
			return text;
		};
		std::vector<std::string> opens = opens_in(log);
		std::transform(opens.begin(), opens.end(), opens.begin(), shown);
		const std::vector<std::string> expected =
			length < PATH_MAX ? std::vector<std::string>{"$TZDIR/" + name + " = -1 (No such file or directory)"}
					  : std::vector<std::string>{};
		EXPECT_EQ(opens, expected) << "the system calls:\n" << shown(read_file(log));
	}
}

INSTANTIATE_TEST_SUITE_P(, LinuxBuild, testing::ValuesIn(linux_platforms()),
			 [](const auto &info) { return info.param.name; });

// A trace from the program's own start, its execve, on: what runs it
// (refuse_clock) calls execve before.
std::string from_the_programs_start(const std::string &log)
{
	const std::string trace = read_file(log);
	const size_t start = trace.rfind("execve(");
	return start == std::string::npos ? trace : trace.substr(trace.rfind('\n', start) + 1);
}

// The program's calls that read a clock, each with its result and error.
std::vector<std::string> clock_calls_in(const std::string &log)
{
	const std::regex clock_call(R"(^(clock_\w+|gettimeofday|time)\(.*\) += (-?\d+)( (E\w+))?)");
	return calls_in(from_the_programs_start(log), clock_call, [](const std::smatch &m) {
		return m[1].str() + " " + m[2].str() + (m[4].matched ? " " + m[4].str() : "");
	});
}

// A 32-bit build on a kernel that refuses clock_gettime64, as one before 5.1
// does (ENOSYS) or a sandbox's filter may (EPERM): it reads the old call
// once instead, and the time is still right. This machine's kernel may run
// no 32-bit code and qemu-user always answers the new call, so the virtual
// machine's boot runs these (VirtualMachine.*) on its own kernel.
class I686InVirtualMachine : public testing::TestWithParam<std::string> {};

TEST_P(I686InVirtualMachine, ReadsTheOldClockOnceWhenTheNewOneIsRefused)
{
	const Platform vm = platform_named("win32_in_wine_in_vm");
	const std::string error = GetParam(), trace = clock_trace(vm, error);
	const Launch launch = with_clock_gettime64_refused(vm, error);
	const std::optional<std::string> tz = launch.env.at(0).second;
	Outcome o = vm.run_all({launch}).at(0);
	ASSERT_EQ(o.exit_status, 0) << o.err;
	EXPECT_EQ(o.err, "");
	std::optional<long> printed = parse_report(o.out, "\n");
	ASSERT_TRUE(printed) << "output: [" << o.out << "]";
	long first = ms_of_day(glibc_local_time(o.before, tz)), last = ms_of_day(glibc_local_time(o.after, tz));
	EXPECT_TRUE(between_on_dial(first, *printed, last))
		<< "printed " << o.out << " outside [" << first << ", " << last << "] ms of the day";

	EXPECT_EQ(clock_calls_in(trace), (std::vector<std::string>{"clock_gettime64 -1 " + error, "clock_gettime 0"}))
		<< "the system calls:\n" << read_file(trace);
}

INSTANTIATE_TEST_SUITE_P(, I686InVirtualMachine, testing::ValuesIn(clock_gettime64_refusals),
			 [](const auto &info) { return info.param; });

// A clock that cannot be read is an error, never a time made up in its
// place: status 1, the reason on standard error, nothing on standard
// output, and the zone never read: after the refused call, the message's
// one write and the exit.
TEST(RefusedClock, FailsWithTheReasonAndPrintsNothing)
{
	const Platform p = platform_named("native");
	std::filesystem::create_directories(p.scratch);
	for (const auto &[error, reason] : {std::pair{"EPERM", "Operation not permitted"},
					    std::pair{"ENOSYS", "Function not implemented"}}) {
		SCOPED_TRACE(error);
		const std::string trace = p.scratch + "/clock-refused-" + error;
		Launch l;
		l.argv = {"strace", "-qq", "-o", trace, REFUSE_CLOCK, std::string("clock_gettime=") + error, p.program};
		l.env = {{"TZ", "Asia/Kathmandu"}};
		Outcome o = run(l);
		EXPECT_EQ(o.exit_status, 1);
		EXPECT_EQ(o.out, "");
		EXPECT_EQ(o.err, std::string("horvit: cannot read the clock: ") + reason + "\n");
		EXPECT_EQ(clock_calls_in(trace), std::vector<std::string>{std::string("clock_gettime -1 ") + error})
			<< read_file(trace);
		std::vector<std::string> calls = system_calls_in(from_the_programs_start(trace));
		auto clock = std::find(calls.begin(), calls.end(), "clock_gettime");
		EXPECT_EQ(std::vector<std::string>(clock, calls.end()),
			  (std::vector<std::string>{"clock_gettime", "writev", "exit_group"}))
			<< read_file(trace);
	}
}

// Both of the 32-bit build's calls refused: an error with the reason of the
// old call, the last one tried, and no time.
TEST(I686InVirtualMachineWithNoClock, FailsWithTheOldCallsReason)
{
	const Platform vm = platform_named("win32_in_wine_in_vm");
	Outcome o = vm.run_all({with_both_clock_calls_refused(vm)}).at(0);
	EXPECT_EQ(o.exit_status, 1);
	EXPECT_EQ(o.out, "");
	EXPECT_EQ(o.err, "horvit: cannot read the clock: Operation not permitted\n");
	const std::string trace = clock_trace(vm, "both");
	EXPECT_EQ(clock_calls_in(trace), (std::vector<std::string>{"clock_gettime64 -1 ENOSYS", "clock_gettime -1 EPERM"}))
		<< read_file(trace);
}

}  // namespace
