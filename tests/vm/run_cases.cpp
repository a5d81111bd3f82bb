// Inside the virtual machine: runs each launch in CASES with the suite's own
// child harness and appends its outcome to RESULTS as soon as it is known.
#include <cstdio>
#include <exception>

#include "case_file.h"

int main(int argc, char **argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: run_cases CASES RESULTS\n");
		return 2;
	}
	try {
		std::string results;
		for (const Launch &launch : launches_in(read_file(argv[1]))) {
			results += serialize(run(launch));
			write_file(argv[2], results);
		}
	} catch (const std::exception &e) {
		fprintf(stderr, "run_cases: %s\n", e.what());
		return 1;
	}
	return 0;
}
