// Valid zone files and POSIX TZ rules of every shape their formats allow, made
// from a source of choices: a random generator started from a number in the
// suite, the fuzzer's bytes under libFuzzer. Each comes with the instants at which the zone reader is
// held to glibc, less those where glibc is known to be wrong.
#ifndef HORVIT_TESTS_GENERATED_ZONES_H
#define HORVIT_TESTS_GENERATED_ZONES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A number from 0 to n - 1.
using Choose = std::function<uint64_t(uint64_t n)>;

// The same choices for the same number, on every run.
Choose numbered_choices(uint64_t number);
// Choices read from bytes, a few at a time; all 0 once they run out.
Choose choices_from_bytes(const uint8_t *data, size_t size);

struct GeneratedZone {
	std::string rule;  // a TZ rule, or empty for a zone file
	std::string file;  // the zone file's bytes, or empty for a rule
	std::string about;  // what it is, for a failure's message
	// Seconds since 1970, UTC, from year 1 to 9999: around every transition
	// and every change of a rule, and the ends of what a file covers.
	std::vector<int64_t> instants;
};

GeneratedZone generate_zone(const Choose &choose);

#endif
