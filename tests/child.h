// Runs a program as a child process with its standard streams arranged and captured.
#ifndef HORVIT_TESTS_CHILD_H
#define HORVIT_TESTS_CHILD_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class Input { null_device, closed, silent_pipe };
enum class Output { pipe, closed, full_device };

struct Launch {
	std::vector<std::string> argv;
	// Each name is set to the value, or removed from the environment when there is none.
	std::vector<std::pair<std::string, std::optional<std::string>>> env;
	Input stdin_as = Input::null_device;
	Output stdout_as = Output::pipe;
	// A child still running then is killed: a hang fails the test instead of stalling the suite.
	int limit_seconds = 60;
};

struct Outcome {
	std::string out;
	std::string err;
	int exit_status = -1;  // -1 unless the child exited by itself
	int signal = 0;
	bool killed_at_limit = false;
};

Outcome run(const Launch &launch);

#endif
