// Each Linux build as the kernel loads it: static-pie, so that its image
// lands at a random address with no dynamic loader to find, and a stack that
// cannot run code.
#include <gtest/gtest.h>

#include <regex>

#include "behaviour_table.h"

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

INSTANTIATE_TEST_SUITE_P(, LinuxBuild, testing::ValuesIn(linux_platforms()),
			 [](const auto &info) { return info.param.name; });

}  // namespace
