// The built program on every platform, run as a user runs it: its line, its
// clock, its arguments, its input, its failures. The cases are a table, so a
// platform that runs them all in one go (a virtual machine) runs the same ones.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "behaviour_table.h"
#include "time_of_day.h"
#include "virtual_machine.h"

namespace {

class Report : public testing::TestWithParam<Platform> {
protected:
	// The platform's cases of one behaviour, run, with their outcomes.
	std::vector<std::pair<Case, Outcome>> run_behaviour(const std::string &behaviour) const
	{
		std::vector<Case> cases;
		std::vector<Launch> launches;
		for (const Case &c : behaviour_table(GetParam()))
			if (c.behaviour == behaviour) {
				cases.push_back(c);
				launches.push_back(c.launch);
			}
		std::vector<Outcome> outcomes = GetParam().run_all(launches);
		std::vector<std::pair<Case, Outcome>> ran;
		for (size_t i = 0; i < cases.size(); ++i)
			ran.push_back({cases[i], outcomes.at(i)});
		EXPECT_FALSE(ran.empty()) << "no cases of " << behaviour;
		return ran;
	}

	// A case's label, and what the platform said of its own while running it.
	static std::string traced(const Case &c, const Outcome &run)
	{
		return run.platform_said.empty() ? c.label : c.label + "; the platform said:\n" + run.platform_said;
	}

	void expect_one_good_line(const Outcome &run) const
	{
		EXPECT_FALSE(run.killed_at_limit);
		EXPECT_EQ(run.exit_status, 0);
		EXPECT_EQ(run.err, "");
		EXPECT_TRUE(parse_report(run.out, GetParam().line_end())) << "output: [" << run.out << "]";
	}

	// Each case of the behaviour prints one good line, whose time lies
	// within its run in the case's zone.
	void expect_the_time_in_each_zone(const std::string &behaviour) const
	{
		for (const auto &[c, run] : run_behaviour(behaviour)) {
			SCOPED_TRACE(traced(c, run));
			expect_one_good_line(run);
			expect_time_within_run(run.out, run, c.tz);
		}
	}

	// The line gives a time from the run's own start to its end, in the zone
	// TZ names (the system's when unset).
	void expect_time_within_run(const std::string &line, const Outcome &run,
				    const std::optional<std::string> &tz) const
	{
		std::optional<long> printed = parse_report(line, GetParam().line_end());
		ASSERT_TRUE(printed) << "not a report line: [" << line << "]";
		long first = ms_of_day(glibc_local_time(run.before, tz));
		long last = ms_of_day(glibc_local_time(run.after, tz));
		EXPECT_TRUE(between_on_dial(first, *printed, last))
			<< "printed " << line << " outside [" << first << ", " << last << "] ms of the day";
	}
};

TEST_P(Report, PrintsExactlyOneLineOfTwelveCharacters)
{
	for (const auto &[c, run] : run_behaviour("line")) {
		SCOPED_TRACE(traced(c, run));
		expect_one_good_line(run);
		EXPECT_EQ(run.out.size(), 12 + GetParam().line_end().size());
	}
}

// The program's reading must lie between two readings of the same clock taken
// just before starting it and just after it ends, converted in the same zone.
TEST_P(Report, PrintsTheLocalTimeInEveryKindOfZone)
{
	expect_the_time_in_each_zone("zone");
}

TEST_P(Report, IgnoresEveryArgument)
{
	for (const auto &[c, run] : run_behaviour("arguments")) {
		SCOPED_TRACE(traced(c, run));
		expect_one_good_line(run);
	}
}

TEST_P(Report, NeverWaitsForStandardInput)
{
	for (const auto &[c, run] : run_behaviour("stdin")) {
		SCOPED_TRACE(traced(c, run));
		expect_one_good_line(run);
	}
}

// A line that could not be written is an error, reported once on standard error.
TEST_P(Report, FailsWhenTheLineCannotBeWritten)
{
	for (const auto &[c, run] : run_behaviour("write failure")) {
		SCOPED_TRACE(traced(c, run));
		EXPECT_FALSE(run.killed_at_limit);
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_EQ(run.err, "horvit: write error: " + c.label + GetParam().line_end());
	}
}

// Linux ends a program that writes to a pipe whose reader has gone by
// SIGPIPE, as it ends any Unix tool there, before it can say a word. Windows
// has no such signal: the write fails, as any failed write does, with status
// 1 and its reason on one line.
TEST_P(Report, EndsWhenTheReaderHasGone)
{
	for (const auto &[c, run] : run_behaviour("reader gone")) {
		SCOPED_TRACE(traced(c, run));
		EXPECT_FALSE(run.killed_at_limit);
		if (GetParam().windows) {
			EXPECT_EQ(run.exit_status, 1);
			EXPECT_TRUE(std::regex_match(run.err, std::regex("horvit: write error: [^\r\n]+\r\n")))
				<< "standard error: [" << run.err << "]";
		} else {
			EXPECT_EQ(run.signal, SIGPIPE) << "exit status " << run.exit_status;
			EXPECT_EQ(run.err, "");
		}
	}
}

INSTANTIATE_TEST_SUITE_P(, Report, testing::ValuesIn(platforms()),
			 [](const auto &info) { return info.param.name; });

using LinuxReport = Report;

// What TZ names may be a FIFO, a device or a lying zone file: the program
// must still print promptly, in UTC, never wait on it or read standard input.
TEST_P(LinuxReport, FallsBackToUtcAtOnceOnWhatItCannotRead)
{
	std::filesystem::create_directories(GetParam().scratch);
	std::string fifo = GetParam().scratch + "/fifo";
	ASSERT_TRUE(mkfifo(fifo.c_str(), 0600) == 0 || errno == EEXIST) << strerror(errno);
	expect_the_time_in_each_zone("unreadable zone");
}

TEST_P(LinuxReport, ReadsValidButUnusualZoneFiles)
{
	expect_the_time_in_each_zone("unusual zone file");
}

INSTANTIATE_TEST_SUITE_P(, LinuxReport, testing::ValuesIn(linux_platforms()),
			 [](const auto &info) { return info.param.name; });

using WindowsReport = Report;

// The README's batch file, run by cmd.exe: the time in a variable, in a
// file, and the exit status in ERRORLEVEL.
TEST_P(WindowsReport, ServesTheReadmesBatchFile)
{
	for (const auto &[c, run] : run_behaviour("batch file")) {
		SCOPED_TRACE(traced(c, run));
		EXPECT_FALSE(run.killed_at_limit);
		EXPECT_EQ(run.exit_status, 0) << run.err;
		std::istringstream lines(run.out);
		std::string started, exited;
		std::getline(lines, started);
		std::getline(lines, exited);
		const std::string prefix = "started at ";
		ASSERT_EQ(started.substr(0, prefix.size()), prefix) << "output: [" << run.out << "]";
		expect_time_within_run(started.substr(prefix.size()) + "\n", run, std::nullopt);
		EXPECT_EQ(exited, "horvit exited with 0\r");

		std::ifstream file(c.launch.cwd + "/now.txt", std::ios::binary);
		std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		expect_time_within_run(written, run, std::nullopt);
	}
}

// The MSI installed as a user installs it and `horvit` run by name from a
// new cmd.exe; the same build's package of a later version installed over
// it, replacing it: one program listed, the later one, its folder once on
// the PATH, its files in place, `horvit` run by name again; the first
// package refused over the later one, changing nothing; the later one
// removed, leaving no file, folder, PATH entry or registration behind
// (tests/installer.sh says what is wrong on standard error). A package that
// is installed and removed only prints nothing.
TEST_P(WindowsReport, InstallsFromItsMsiUpgradesInPlaceAndUninstallsCleanly)
{
	for (const auto &[c, run] : run_behaviour("installer")) {
		SCOPED_TRACE(traced(c, run));
		EXPECT_FALSE(run.killed_at_limit);
		EXPECT_EQ(run.exit_status, 0);
		EXPECT_EQ(run.err, "");
		if (c.launch.argv.at(2) == "upgrade") {
			// A line from the version installed first, one from the later.
			const std::string end = GetParam().line_end();
			const size_t first_end = run.out.find(end);
			ASSERT_NE(first_end, std::string::npos) << "output: [" << run.out << "]";
			const std::string first = run.out.substr(0, first_end + end.size());
			const std::string later = run.out.substr(first.size());
			for (const std::string &line : {first, later}) {
				EXPECT_EQ(line.size(), 14u) << "output: [" << run.out << "]";
				expect_time_within_run(line, run, std::nullopt);
			}
		} else {
			EXPECT_EQ(run.out, "");
		}
	}
}

INSTANTIATE_TEST_SUITE_P(, WindowsReport, testing::ValuesIn(windows_platforms()),
			 [](const auto &info) { return info.param.name; });

// The virtual machine takes the time of a boot per run, so one boot runs
// every case of its platform's table, and the 32-bit Linux build's with its
// newer clock call refused; their tests read the outcomes.
TEST(VirtualMachine, RunsTheWin32TableAndThe32BitClockInOneBoot)
{
	Platform vm = platform_named("win32_in_wine_in_vm");
	std::vector<Launch> launches;
	for (const Case &c : behaviour_table(vm))
		launches.push_back(c.launch);
	for (const std::string &error : clock_gettime64_refusals)
		launches.push_back(with_clock_gettime64_refused(vm, error));
	launches.push_back(with_both_clock_calls_refused(vm));
	EXPECT_EQ(boot_and_run(vm, launches), "");
}

}  // namespace
