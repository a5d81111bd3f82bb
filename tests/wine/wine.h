// Runs a 64-bit Windows program on this machine under Wine, in the prefix and
// server that server.sh keeps up while the tests run.
#ifndef HORVIT_TESTS_WINE_H
#define HORVIT_TESTS_WINE_H

#include "platform.h"

Platform under_wine(const std::string &name, const std::string &program, const std::string &scratch);

#endif
