// A build of horvit and how the suite runs it on this machine.
#ifndef HORVIT_TESTS_PLATFORM_H
#define HORVIT_TESTS_PLATFORM_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "child.h"

using Runner = std::function<std::vector<Outcome>(const std::vector<Launch> &)>;

struct Platform {
	std::string name;
	std::vector<std::string> via;  // what starts a foreign program: Wine, QEMU; empty for none
	std::string program;           // the built executable
	Environment env;               // what `via` needs
	bool windows;
	std::string scratch;      // a folder of the platform's own, seen at the same path where it runs
	Runner run_all;           // runs launches and returns their outcomes, in order
	// The program started with each system call it makes written to the
	// file `log`, a line each that names the call first (after a process id
	// under qemu) and gives each string argument whole: strace here, qemu's
	// own -strace under qemu. Unset where the suite cannot trace the program.
	std::function<Launch(const std::string &log)> traced = nullptr;
	// On Windows rows: whether the launches run in a Wine prefix whose
	// server is up already, which the installer case joins rather than
	// boot a prefix of its own (the virtual machine's).
	bool wine_up = false;

	std::string line_end() const { return windows ? "\r\n" : "\n"; }
	// An executable of this build (the program, or a helper built beside
	// it) started the platform's way, with these arguments.
	Launch launch(const std::string &executable, const std::vector<std::string> &args = {}) const;
	Launch launch(const std::vector<std::string> &args = {}) const { return launch(program, args); }
	// A helper built beside the program, such as local_time_at.
	std::string beside(const std::string &name) const { return program.substr(0, program.rfind('/') + 1) + name; }
};

// Test names and failure messages show the platform by its name.
inline void PrintTo(const Platform &platform, std::ostream *os) { *os << platform.name; }

// One launch after the other, on this machine.
std::vector<Outcome> run_here(const std::vector<Launch> &launches);

// The builds the suite runs, a row each, and the one of them with that name.
std::vector<Platform> platforms();
Platform platform_named(const std::string &name);

#endif
