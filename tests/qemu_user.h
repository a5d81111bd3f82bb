// Runs a Linux program built for another processor on this machine under qemu-user.
#ifndef HORVIT_TESTS_QEMU_USER_H
#define HORVIT_TESTS_QEMU_USER_H

#include "platform.h"

Platform under_qemu_user(const std::string &name, const std::string &arch, const std::string &program,
			 const std::string &scratch);

#endif
