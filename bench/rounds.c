/*
 * Runs programs in rounds, each once a round in an order shuffled afresh
 * each round, and prints a line for each round: every program's wall time
 * in nanoseconds and its minor page faults, in the order the programs were
 * given. The runs of one round follow each other with nothing in between,
 * so the programs of a round are compared on the same machine, however the
 * load on it moves from one second to the next.
 *
 * Usage: rounds WARM_UP_ROUNDS ROUNDS COMMAND...
 * A command is words split at spaces: NAME=VALUE words first, which it
 * gets in its environment besides this program's own, then the program's
 * path and its arguments. Every program runs with /dev/null for its input
 * and output; a program that does not exit 0 ends the whole measurement.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

struct command {
	const char *text;
	char **argv;
	char **envp;
};

struct run {
	long long nanoseconds;
	long page_faults;
};

static void fail(const char *what, const char *about)
{
	fprintf(stderr, "rounds: %s: %s\n", what, about);
	exit(2);
}

static size_t count_words(const char *text)
{
	size_t words = 0;
	for (const char *at = text; *at;) {
		while (*at == ' ')
			++at;
		if (!*at)
			break;
		++words;
		while (*at && *at != ' ')
			++at;
	}
	return words;
}

/* NAME=VALUE, NAME a shell's name: letters, digits and _, not first a digit. */
static int is_assignment(const char *word)
{
	const char *at = word;
	if (*at >= '0' && *at <= '9')
		return 0;
	while (*at == '_' || (*at >= 'a' && *at <= 'z') || (*at >= 'A' && *at <= 'Z') || (*at >= '0' && *at <= '9'))
		++at;
	return at != word && *at == '=';
}

/* The length of NAME= in an environment entry, or 0 if it has none. */
static size_t name_length(const char *entry)
{
	const char *equals = strchr(entry, '=');
	return equals ? (size_t)(equals - entry) + 1 : 0;
}

static struct command parse(const char *text)
{
	struct command command = { text, NULL, NULL };
	size_t words = count_words(text);
	char **word = calloc(words + 1, sizeof *word);
	char *copy = strdup(text);
	if (!word || !copy)
		fail("out of memory", text);
	size_t n = 0;
	for (char *token = strtok(copy, " "); token; token = strtok(NULL, " "))
		word[n++] = token;

	size_t assignments = 0;
	while (assignments < n && is_assignment(word[assignments]))
		++assignments;
	if (assignments == n)
		fail("no program in command", text);
	command.argv = word + assignments;

	size_t inherited = 0;
	while (environ[inherited])
		++inherited;
	command.envp = calloc(inherited + assignments + 1, sizeof *command.envp);
	if (!command.envp)
		fail("out of memory", text);
	size_t kept = 0;
	for (size_t i = 0; i < inherited; ++i) {
		size_t length = name_length(environ[i]);
		int replaced = 0;
		for (size_t a = 0; a < assignments; ++a)
			replaced |= length && strncmp(environ[i], word[a], length) == 0;
		if (!replaced)
			command.envp[kept++] = environ[i];
	}
	for (size_t a = 0; a < assignments; ++a)
		command.envp[kept++] = word[a];
	return command;
}

static long long now_nanoseconds(void)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return now.tv_sec * 1000000000LL + now.tv_nsec;
}

static struct run run(const struct command *command, const posix_spawn_file_actions_t *to_null)
{
	struct run result;
	pid_t child;
	int status;
	struct rusage usage;
	long long start = now_nanoseconds();
	int error = posix_spawn(&child, command->argv[0], to_null, NULL, command->argv, command->envp);
	if (error)
		fail(strerror(error), command->text);
	if (wait4(child, &status, 0, &usage) != child)
		fail(strerror(errno), command->text);
	result.nanoseconds = now_nanoseconds() - start;
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		fail("did not exit 0", command->text);
	result.page_faults = usage.ru_minflt;
	return result;
}

/* xorshift64 from a fixed seed: every measurement shuffles its rounds alike. */
static uint64_t next_random(uint64_t *state)
{
	*state ^= *state << 13;
	*state ^= *state >> 7;
	*state ^= *state << 17;
	return *state;
}

int main(int argc, char **argv)
{
	if (argc < 4) {
		fprintf(stderr, "usage: rounds WARM_UP_ROUNDS ROUNDS COMMAND...\n");
		return 2;
	}
	long warm_up = atol(argv[1]);
	long rounds = atol(argv[2]);
	size_t programs = (size_t)(argc - 3);
	struct command *command = calloc(programs, sizeof *command);
	size_t *order = calloc(programs, sizeof *order);
	struct run *round = calloc(programs, sizeof *round);
	if (!command || !order || !round)
		fail("out of memory", argv[0]);
	for (size_t p = 0; p < programs; ++p) {
		command[p] = parse(argv[p + 3]);
		order[p] = p;
	}

	/* Opened once here, so that a run pays for no open of its own. */
	int null = open("/dev/null", O_RDWR | O_CLOEXEC);
	if (null < 0)
		fail(strerror(errno), "/dev/null");
	posix_spawn_file_actions_t to_null;
	posix_spawn_file_actions_init(&to_null);
	for (int fd = 0; fd <= 2; ++fd)
		posix_spawn_file_actions_adddup2(&to_null, null, fd);

	uint64_t shuffle_state = 0x9e3779b97f4a7c15u;
	for (long r = -warm_up; r < rounds; ++r) {
		for (size_t p = programs; p > 1; --p) {
			size_t other = (size_t)(next_random(&shuffle_state) % p);
			size_t swapped = order[p - 1];
			order[p - 1] = order[other];
			order[other] = swapped;
		}
		for (size_t p = 0; p < programs; ++p)
			round[order[p]] = run(&command[order[p]], &to_null);
		if (r < 0)
			continue;
		for (size_t p = 0; p < programs; ++p)
			printf("%s%lld %ld", p ? " " : "", round[p].nanoseconds, round[p].page_faults);
		putchar('\n');
	}
	return fflush(stdout) == 0 ? 0 : 2;
}
