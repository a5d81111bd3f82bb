#include "qemu_user.h"

Platform under_qemu_user(const std::string &name, const std::string &arch, const std::string &program,
			 const std::string &scratch)
{
	// The program is static, so QEMU needs no sysroot and no binfmt entry.
	return {name, {"qemu-" + arch + "-static"}, program, {}, false, scratch, run_here};
}
