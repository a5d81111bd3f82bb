#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "case_file.h"

extern char **environ;

namespace {

struct Pipe {
	int read_end = -1;
	int write_end = -1;

	Pipe()
	{
		int fds[2];
		if (pipe2(fds, O_CLOEXEC) != 0)
			throw std::runtime_error(std::string("pipe2: ") + strerror(errno));
		read_end = fds[0];
		write_end = fds[1];
	}
	Pipe(const Pipe &) = delete;
	Pipe &operator=(const Pipe &) = delete;
	~Pipe()
	{
		close_read();
		close_write();
	}
	void close_read()
	{
		if (read_end >= 0)
			close(read_end);
		read_end = -1;
	}
	void close_write()
	{
		if (write_end >= 0)
			close(write_end);
		write_end = -1;
	}
};

std::vector<std::string> environment_for(const Launch &launch)
{
	std::vector<std::string> env;
	for (char **entry = environ; *entry; ++entry) {
		std::string text = *entry;
		std::string name = text.substr(0, text.find('='));
		bool overridden = false;
		for (const auto &change : launch.env)
			overridden = overridden || change.first == name;
		if (!overridden)
			env.push_back(text);
	}
	for (const auto &change : launch.env)
		if (change.second)
			env.push_back(change.first + "=" + *change.second);
	return env;
}

std::vector<char *> pointers_to(std::vector<std::string> &strings)
{
	std::vector<char *> pointers;
	for (auto &s : strings)
		pointers.push_back(s.data());
	pointers.push_back(nullptr);
	return pointers;
}

// A descriptor of its own, closed with it; -1 for none.
struct Descriptor {
	int fd;
	Descriptor(const Descriptor &) = delete;
	Descriptor &operator=(const Descriptor &) = delete;
	~Descriptor()
	{
		if (fd >= 0)
			close(fd);
	}
};

// Reads whatever is ready, without blocking; false at the end of the file.
bool drain(int fd, std::string &into)
{
	char buffer[4096];
	ssize_t n;
	while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
		if (n > 0)
			into.append(buffer, static_cast<size_t>(n));
	return n != 0;
}

double seconds_now()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

Outcome run(const Launch &launch)
{
	if (!launch.cwd.empty())
		std::filesystem::create_directories(launch.cwd);
	for (const auto &[path, content] : launch.files) {
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		write_file(path, content);
	}
	Pipe out, err, in, gone;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);

	switch (launch.stdin_as) {
	case Input::null_device:
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
		break;
	case Input::closed:
		posix_spawn_file_actions_addclose(&actions, 0);
		break;
	case Input::silent_pipe:
		// The parent keeps the write end open and never writes.
		posix_spawn_file_actions_adddup2(&actions, in.read_end, 0);
		break;
	}
	switch (launch.stdout_as) {
	case Output::pipe:
		posix_spawn_file_actions_adddup2(&actions, out.write_end, 1);
		break;
	case Output::closed:
		posix_spawn_file_actions_addclose(&actions, 1);
		break;
	case Output::full_device:
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
		break;
	case Output::reader_gone:
		posix_spawn_file_actions_adddup2(&actions, gone.write_end, 1);
		gone.close_read();
		break;
	}
	posix_spawn_file_actions_adddup2(&actions, err.write_end, 2);
	if (!launch.cwd.empty())
		posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());

	// The child starts with SIGPIPE's default action whatever the suite's
	// own is (whoever started the suite may ignore it): a program it starts
	// meets a pipe whose reader has gone as it would from a shell.
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t defaults;
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

	std::vector<std::string> args = launch.argv;
	std::vector<std::string> env = environment_for(launch);
	Outcome outcome;
	pid_t pid;
	clock_gettime(CLOCK_REALTIME, &outcome.before);
	int failed = posix_spawnp(&pid, args.at(0).c_str(), &actions, &attributes,
				  pointers_to(args).data(), pointers_to(env).data());
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	if (failed)
		throw std::runtime_error("cannot start " + args[0] + ": " + strerror(failed));
	out.close_write();
	err.close_write();
	gone.close_write();
	fcntl(out.read_end, F_SETFL, O_NONBLOCK);
	fcntl(err.read_end, F_SETFL, O_NONBLOCK);

	// Reads until the child ends rather than until end of file: a helper the
	// child leaves behind (Wine's server) may hold the pipes open for longer.
	// A pipe at its end is polled no more, and the child's end wakes the poll
	// (its pidfd): a poll that returned at once for a closed pipe would spin
	// until the child's exit, and on a busy machine keep it from the
	// processor that it needs to exit on.
	double deadline = seconds_now() + launch.limit_seconds;
	int status = 0;
	const Descriptor ended{static_cast<int>(syscall(SYS_pidfd_open, pid, 0))};
	pollfd fds[] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}, {ended.fd, POLLIN, 0}};
	for (;;) {
		poll(fds, 3, 20);
		if (fds[0].fd >= 0 && !drain(out.read_end, outcome.out))
			fds[0].fd = -1;
		if (fds[1].fd >= 0 && !drain(err.read_end, outcome.err))
			fds[1].fd = -1;
		if (waitpid(pid, &status, WNOHANG) == pid)
			break;
		if (seconds_now() > deadline) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			outcome.killed_at_limit = true;
			break;
		}
	}
	clock_gettime(CLOCK_REALTIME, &outcome.after);
	drain(out.read_end, outcome.out);
	drain(err.read_end, outcome.err);

	if (WIFEXITED(status))
		outcome.exit_status = WEXITSTATUS(status);
	if (WIFSIGNALED(status))
		outcome.signal = WTERMSIG(status);
	return outcome;
}
