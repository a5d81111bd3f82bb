// Runs 32-bit programs in a QEMU virtual machine, whose kernel runs 32-bit code: Windows ones under 32-bit Wine, all launches of a table in one boot.
#ifndef HORVIT_TESTS_VIRTUAL_MACHINE_H
#define HORVIT_TESTS_VIRTUAL_MACHINE_H

#include "platform.h"

// The platform's runner answers from the outcomes of the last boot, which
// boot_and_run() records in the scratch folder.
Platform in_virtual_machine(const std::string &name, const std::string &program, const std::string &scratch);

// Boots once and runs the launches; returns what went wrong, naming the step
// (boot, clock, the case), or nothing. The Wine prefix must be made first.
std::string boot_and_run(const Platform &platform, const std::vector<Launch> &launches);

// The 32-bit x86 Linux build on the guest's own kernel, in Kathmandu's zone,
// with its clock calls refused (refuse_clock.cpp), and every system call it
// makes written to clock_trace(vm, name). One boot runs these beside the
// table, and the platform's runner answers for them too.
// clock_gettime64 refused with `error`, one of these, named by the error:
const std::vector<std::string> clock_gettime64_refusals = {"ENOSYS", "EPERM"};
Launch with_clock_gettime64_refused(const Platform &vm, const std::string &error);
// Both calls refused, clock_gettime64 with ENOSYS and the old one with
// EPERM, so that the reason shows which call gave it; named "both":
Launch with_both_clock_calls_refused(const Platform &vm);
std::string clock_trace(const Platform &vm, const std::string &name);

#endif
