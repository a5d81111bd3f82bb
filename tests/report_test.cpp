// The built program, run as a user runs it: its line, its clock, its arguments, its failures.
#include <gtest/gtest.h>

#include <ctime>

#include "child.h"
#include "time_of_day.h"

namespace {

struct Program {
	std::string name;
	std::vector<std::string> command;  // how to start it; arguments follow
	std::vector<std::pair<std::string, std::optional<std::string>>> env;
	std::string line_end;
	size_t longest_argument;  // within what the platform passes on a command line
	size_t most_arguments;
};

std::vector<Program> programs()
{
	std::vector<Program> list = {
		{"native", {HORVIT_EXE}, {}, "\n", 100000, 10000},
	};
#ifdef HORVIT_WIN64_EXE
	// Windows caps a whole command line at 32,767 characters.
	list.push_back({"win64_under_wine", {WINE, HORVIT_WIN64_EXE},
			{{"WINEPREFIX", WINEPREFIX}, {"WINEDEBUG", "-all"}, {"DISPLAY", std::nullopt}},
			"\r\n", 16000, 2000});
#endif
	return list;
}

class Report : public testing::TestWithParam<Program> {
protected:
	Launch launch(std::vector<std::string> args = {}) const
	{
		Launch l;
		l.argv = GetParam().command;
		l.argv.insert(l.argv.end(), args.begin(), args.end());
		l.env = GetParam().env;
		return l;
	}

	void expect_one_good_line(const Outcome &run) const
	{
		EXPECT_FALSE(run.killed_at_limit);
		EXPECT_EQ(run.exit_status, 0);
		EXPECT_EQ(run.err, "");
		EXPECT_TRUE(parse_report(run.out, GetParam().line_end)) << "output: [" << run.out << "]";
	}
};

TEST_P(Report, PrintsExactlyOneLineOfTwelveCharacters)
{
	Outcome run = ::run(launch());
	expect_one_good_line(run);
	EXPECT_EQ(run.out.size(), 12 + GetParam().line_end.size());
}

// The program's reading must lie between two readings the test takes just
// before starting it and just after it ends, converted in the same zone.
TEST_P(Report, PrintsTheLocalTimeInEveryKindOfZone)
{
	const std::vector<std::optional<std::string>> zones = {
		"UTC", "JST-9", "Asia/Kolkata", "Asia/Kathmandu", "EST5EDT,M3.2.0,M11.1.0",
		":Europe/Paris", "Nowhere/Atlantis", std::nullopt,
	};
	for (const auto &tz : zones) {
		SCOPED_TRACE("TZ=" + tz.value_or("(unset)"));
		use_time_zone(tz);
		Launch l = launch();
		l.env.push_back({"TZ", tz});

		timespec before, after;
		clock_gettime(CLOCK_REALTIME, &before);
		Outcome run = ::run(l);
		clock_gettime(CLOCK_REALTIME, &after);

		expect_one_good_line(run);
		std::optional<long> printed = parse_report(run.out, GetParam().line_end);
		if (!printed)
			continue;
		long first = ms_of_day(local_systemtime(before));
		long last = ms_of_day(local_systemtime(after));
		EXPECT_TRUE(between_on_dial(first, *printed, last))
			<< "printed " << run.out << " outside [" << first << ", " << last << "] ms of the day";
	}
	use_time_zone(std::nullopt);
}

TEST_P(Report, IgnoresEveryArgument)
{
	const Program &program = GetParam();
	const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
		{"Windows help switch", {"/?"}},
		{"long options", {"--help", "--version"}},
		{"short options", {"-x", "-h", "-"}},
		{"empty argument", {""}},
		{"very long argument", {std::string(program.longest_argument, 'x')}},
		{"invalid UTF-8", {"\xff\xfe", "\xc3\x28", "\xe2\x82"}},
		{"thousands of arguments", std::vector<std::string>(program.most_arguments, "/t")},
	};
	for (const auto &[name, args] : cases) {
		SCOPED_TRACE(name);
		expect_one_good_line(::run(launch(args)));
	}
}

TEST_P(Report, NeverWaitsForStandardInput)
{
	for (Input in : {Input::closed, Input::silent_pipe}) {
		SCOPED_TRACE(in == Input::closed ? "closed" : "pipe that never sends");
		Launch l = launch();
		l.stdin_as = in;
		expect_one_good_line(::run(l));
	}
}

// A line that could not be written is an error, reported once on standard error.
TEST_P(Report, FailsWhenTheLineCannotBeWritten)
{
	const std::vector<std::pair<Output, std::string>> cases = {
		{Output::closed, "Bad file descriptor"},
		{Output::full_device, "No space left on device"},
	};
	for (const auto &[out, reason] : cases) {
		SCOPED_TRACE(reason);
		Launch l = launch();
		l.stdout_as = out;
		Outcome run = ::run(l);
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_EQ(run.err, "horvit: write error: " + reason + GetParam().line_end);
	}
}

INSTANTIATE_TEST_SUITE_P(, Report, testing::ValuesIn(programs()),
			 [](const auto &info) { return info.param.name; });

}  // namespace
