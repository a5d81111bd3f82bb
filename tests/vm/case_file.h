// Launches and outcomes as files, to hand them to a machine that runs them and back.
#ifndef HORVIT_TESTS_CASE_FILE_H
#define HORVIT_TESTS_CASE_FILE_H

#include <string>
#include <vector>

#include "child.h"

// Each field is written as its length, a colon, its bytes and a newline, so
// any byte may appear in an argument or an output.
std::string serialize(const Launch &launch);
std::string serialize(const Outcome &outcome);

// Reads back as many whole records as the text holds: a file cut short by a
// machine that stopped keeps the records written before.
std::vector<Launch> launches_in(const std::string &text);
std::vector<Outcome> outcomes_in(const std::string &text);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &text);

#endif
