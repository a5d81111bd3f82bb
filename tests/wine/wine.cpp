#include "wine.h"

Platform under_wine(const std::string &name, const std::string &program, const std::string &scratch)
{
	// The 64-bit loader itself: `wine` would pick the 32-bit one once 32-bit
	// Wine is installed, and this machine's kernel runs no 32-bit code.
	return {name,
		{WINE64_LOADER},
		program,
		{{"WINELOADER", WINE64_LOADER}, {"WINEPREFIX", WINEPREFIX}, {"WINEDEBUG", "-all"},
		 {"DISPLAY", std::nullopt}},
		true,
		scratch,
		run_here};
}
