// Runs 32-bit Windows programs under 32-bit Wine in a QEMU virtual machine, all launches of a table in one boot.
#ifndef HORVIT_TESTS_VIRTUAL_MACHINE_H
#define HORVIT_TESTS_VIRTUAL_MACHINE_H

#include "platform.h"

// The platform's runner answers from the outcomes of the last boot, which
// boot_and_run() records in the scratch folder.
Platform in_virtual_machine(const std::string &name, const std::string &program, const std::string &scratch);

// Boots once and runs the launches; returns what went wrong, naming the step
// (boot, clock, the case), or nothing. The Wine prefix must be made first.
std::string boot_and_run(const Platform &platform, const std::vector<Launch> &launches);

#endif
