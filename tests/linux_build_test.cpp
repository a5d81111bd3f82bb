// Each Linux build as the kernel loads it: static-pie, so that its image
// lands at a random address with no dynamic loader to find, and a stack that
// cannot run code; and as it asks the kernel for the time.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "behaviour_table.h"
#include "case_file.h"

namespace {

class LinuxBuild : public testing::TestWithParam<Platform> {};

TEST_P(LinuxBuild, IsStaticPieWithANonExecutableStack)
{
	const Platform &p = GetParam();
	for (const std::string &program : {p.program, p.beside("local_time_at")}) {
		SCOPED_TRACE(program);
		Launch readelf;
		readelf.argv = {"readelf", "--file-header", "--program-headers", "--dynamic", "--wide", program};
		Outcome o = run(readelf);
		ASSERT_EQ(o.exit_status, 0) << o.err;
		auto has = [&](const char *pattern) { return std::regex_search(o.out, std::regex(pattern)); };
		EXPECT_TRUE(has(R"(Type:\s+DYN\b)")) << o.out;
		EXPECT_TRUE(has(R"(\(FLAGS_1\)\s+Flags:.*\bPIE\b)")) << o.out;
		EXPECT_FALSE(has(R"(\bINTERP\b)")) << "needs a dynamic loader:\n" << o.out;
		EXPECT_FALSE(has(R"(\(NEEDED\))")) << "needs a shared library:\n" << o.out;
		EXPECT_TRUE(has(R"(GNU_STACK(\s+\S+){5}\s+RW\s)")) << "the stack is missing or executable:\n" << o.out;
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
	std::vector<std::string> calls;
	std::istringstream lines(read_file(log));
	for (std::string line; std::getline(lines, line);) {
		std::smatch m;
		if (std::regex_search(line, m, clock_call))
			calls.push_back(m[2]);
	}
	const bool bits32 = read_file(p.program).at(4) == 1;  // the ELF header's class: ELFCLASS32
	EXPECT_EQ(calls, std::vector<std::string>{bits32 ? "clock_gettime64" : "clock_gettime"})
		<< "the system calls:\n" << read_file(log);
}

INSTANTIATE_TEST_SUITE_P(, LinuxBuild, testing::ValuesIn(linux_platforms()),
			 [](const auto &info) { return info.param.name; });

}  // namespace
