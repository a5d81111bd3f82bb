// Runs a 64-bit Windows program on this machine under Wine, in a prefix of the suite's own.
#ifndef HORVIT_TESTS_WINE_H
#define HORVIT_TESTS_WINE_H

#include "platform.h"

Platform under_wine(const std::string &name, const std::string &program, const std::string &scratch);

#endif
