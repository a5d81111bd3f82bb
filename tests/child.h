// Runs a program as a child process with its standard streams arranged and captured.
#ifndef HORVIT_TESTS_CHILD_H
#define HORVIT_TESTS_CHILD_H

#include <time.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class Input { null_device, closed, silent_pipe };
// reader_gone: a pipe whose read end is closed before the start, so that the
// first write to it raises SIGPIPE.
enum class Output { pipe, closed, full_device, reader_gone };

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Launch {
	std::vector<std::string> argv;
	// Each name is set to the value, or removed from the environment when there is none.
	Environment env;
	Input stdin_as = Input::null_device;
	Output stdout_as = Output::pipe;
	std::string cwd;  // made when missing; the caller's when empty
	// Written, path and content, before the start: what the child reads.
	std::vector<std::pair<std::string, std::string>> files;
	// A child still running then is killed: a hang fails the test instead of stalling the suite.
	int limit_seconds = 60;
};

struct Outcome {
	std::string out;
	std::string err;
	int exit_status = -1;  // -1 unless the child exited by itself
	int signal = 0;
	bool killed_at_limit = false;
	// What the platform that ran the program (Wine) wrote of its own on
	// standard error, taken out of `err`.
	std::string platform_said;
	// The real-time clock of the machine that ran the child, read just
	// before it started and just after it ended.
	timespec before{}, after{};
};

Outcome run(const Launch &launch);

#endif
