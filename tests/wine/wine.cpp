#include "wine.h"

#include <cstdio>
#include <regex>
#include <sstream>

namespace {

// Wine's own lines: its debug channels' ("0024:err:module:..."), its
// loader's ("wine: ...") and its client's ("wine client error:..."), and
// those of the C library's dynamic loader in Wine's process.
bool is_wine_message(const std::string &line)
{
	static const std::regex wine(R"(^([0-9a-f]{4}:)?(err|fixme|warn|trace):|^wine( client error)?:|^wineserver:)"
				     R"(|^Inconsistency detected by ld\.so:)");
	return std::regex_search(line, wine);
}

std::string command_line(const Launch &launch)
{
	std::string line;
	for (const std::string &arg : launch.argv)
		line += (line.empty() ? "" : " ") + arg.substr(0, 60);
	return line.substr(0, 300);
}

// Moves Wine's lines out of the program's standard error.
Outcome apart(Outcome o)
{
	std::istringstream lines(o.err);
	std::string program;
	for (std::string line; std::getline(lines, line);) {
		if (!lines.eof())
			line += '\n';
		(is_wine_message(line) ? o.platform_said : program) += line;
	}
	o.err = program;
	return o;
}

std::vector<Outcome> run_under_wine(const std::vector<Launch> &launches)
{
	std::vector<Outcome> outcomes;
	for (const Launch &launch : launches) {
		Outcome o = apart(run(launch));
		// Wine, not the program, failed: it is said, and the launch is
		// made once more.
		if (!o.platform_said.empty()) {
			printf("Wine said, running %s:\n%sso it runs again.\n", command_line(launch).c_str(),
			       o.platform_said.c_str());
			std::string first = o.platform_said;
			o = apart(run(launch));
			o.platform_said = "at the first attempt:\n" + first + "at the second:\n" + o.platform_said;
		}
		outcomes.push_back(o);
	}
	return outcomes;
}

}  // namespace

Platform under_wine(const std::string &name, const std::string &program, const std::string &scratch)
{
	// The 64-bit loader itself: `wine` would pick the 32-bit one once 32-bit
	// Wine is installed, and this machine's kernel runs no 32-bit code.
	// Debian's Wine has no preloader to hold the addresses Windows programs
	// expect free before anything else is mapped, and this kernel starts the
	// loader's heap anywhere in the gigabyte above it, so once in a few
	// thousand launches the heap takes the page of the shared user data
	// (0x7ffe0000) and Wine exits 1 ("failed to map the shared user data"),
	// or a batch file's `horvit` is not found. Without address
	// randomisation, for Wine's process and its children, the heap starts
	// right after the loader, far below that page. Wine's error messages
	// stay on, apart from the program's.
	return {name,
		{"setarch", "-R", WINE64_LOADER},
		program,
		{{"WINELOADER", WINE64_LOADER}, {"WINEPREFIX", WINEPREFIX}, {"WINEDEBUG", "-all,err+all"},
		 {"DISPLAY", std::nullopt}},
		true,
		scratch,
		run_under_wine};
}
