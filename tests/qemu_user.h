// Runs a Linux program built for another processor on this machine under qemu-user.
#ifndef HORVIT_TESTS_QEMU_USER_H
#define HORVIT_TESTS_QEMU_USER_H

#include "platform.h"

// qemu emulates its most capable processor unless told otherwise, which
// would let a build pass that uses instructions past Debian's baseline, so
// each runs on the oldest `cpu` Debian supports for its target (empty where
// qemu has none such).
Platform under_qemu_user(const std::string &name, const std::string &qemu_arch, const std::string &cpu,
			 const std::string &program, const std::string &scratch);

#endif
