// The Windows executables read as a loader and Explorer read them: headers,
// imports, and the version block field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "pe_image.h"

namespace {

struct Executable {
	std::string name;
	std::string path;
	uint16_t machine;
	uint16_t optional_magic;
};

class WindowsExe : public testing::TestWithParam<Executable> {
protected:
	void SetUp() override { pe = read_pe_image(GetParam().path); }
	PeImage pe;
};

std::string lower(std::string s)
{
	std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	return s;
}

TEST_P(WindowsExe, IsAConsoleProgramThatNeedsOnlySystemDlls)
{
	EXPECT_EQ(pe.machine, GetParam().machine);
	EXPECT_EQ(pe.optional_magic, GetParam().optional_magic);
	EXPECT_EQ(pe.subsystem, 3) << "not the console subsystem";
	const uint16_t dynamic_base = 0x40, nx_compatible = 0x100;
	EXPECT_EQ(pe.dll_characteristics & (dynamic_base | nx_compatible), dynamic_base | nx_compatible)
		<< "loaded without address randomisation or execution prevention";
	// A build stamped with the time it was made cannot be reproduced.
	EXPECT_EQ(pe.timestamp, 0u);

	std::set<std::string> dlls;
	for (const auto &[dll, functions] : pe.imports)
		dlls.insert(lower(dll));
	EXPECT_EQ(dlls, (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
	// The line goes through the runtime's own printf, not a replacement linked in.
	for (const auto &[dll, functions] : pe.imports) {
		if (lower(dll) == "msvcrt.dll") {
			EXPECT_EQ(functions.count("printf"), 1u);
		}
		if (lower(dll) == "kernel32.dll") {
			EXPECT_EQ(functions.count("GetLocalTime"), 1u);
		}
	}
}

std::vector<std::u16string> keys_of(const VersionNode &node)
{
	std::vector<std::u16string> keys;
	for (const VersionNode &child : node.children)
		keys.push_back(child.key);
	return keys;
}

std::string readable(const std::u16string &s)
{
	std::string out;
	for (char16_t c : s)
		out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\\u" + std::to_string(c);
	return out;
}

TEST_P(WindowsExe, CarriesItsVersionBlock)
{
	std::vector<const Resource *> versions;
	for (const Resource &r : pe.resources)
		if (r.type == 16)
			versions.push_back(&r);
	ASSERT_EQ(versions.size(), 1u);
	EXPECT_EQ(versions[0]->name, 1u);
	EXPECT_EQ(versions[0]->language, 1033u);

	VersionNode root = parse_version_block(versions[0]->data);
	EXPECT_EQ(root.key, u"VS_VERSION_INFO");
	ASSERT_EQ(root.bytes.size(), 52u);
	auto fixed = [&](size_t index) {
		const uint8_t *p = root.bytes.data() + 4 * index;
		return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
	};
	const std::pair<const char *, uint32_t> fixed_part[] = {
		{"signature", 0xFEEF04BD}, {"structure version", 0x00010000},
		{"file version, high", 0x00010000}, {"file version, low", 0x00010000},
		{"product version, high", 0x00010000}, {"product version, low", 0x00010000},
		{"flags mask", 0x3F}, {"flags", 0}, {"operating system", 0x40004},
		{"file type", 1}, {"file subtype", 0}, {"file date, high", 0}, {"file date, low", 0},
	};
	for (size_t i = 0; i < std::size(fixed_part); ++i)
		EXPECT_EQ(fixed(i), fixed_part[i].second) << fixed_part[i].first;

	ASSERT_EQ(keys_of(root), (std::vector<std::u16string>{u"StringFileInfo", u"VarFileInfo"}));
	const VersionNode &strings = root.children[0];
	ASSERT_EQ(keys_of(strings), std::vector<std::u16string>{u"041103a4"});
	const std::pair<std::u16string, std::u16string> table[] = {
		{u"Comments", u"time /tコマンド拡張 horvit.exe"},
		{u"CompanyName", u"The horvit authors"},
		{u"FileDescription", u"horvit.exe"},
		{u"FileVersion", u"1, 0, 1, 0"},
		{u"InternalName", u"horvit.exe"},
		{u"LegalCopyright", u"Copyright (C) 2026 The horvit authors"},
		{u"LegalTrademarks", u""},
		{u"OriginalFilename", u"horvit.exe"},
		{u"PrivateBuild", u""},
		{u"ProductName", u"horvit.exe"},
		{u"ProductVersion", u"1, 0, 1, 0"},
		{u"SpecialBuild", u""},
	};
	const std::vector<VersionNode> &entries = strings.children[0].children;
	ASSERT_EQ(entries.size(), std::size(table));
	for (size_t i = 0; i < entries.size(); ++i) {
		EXPECT_EQ(entries[i].key, table[i].first) << "entry " << i;
		EXPECT_TRUE(entries[i].is_text || entries[i].bytes.empty()) << readable(entries[i].key);
		EXPECT_EQ(entries[i].text, table[i].second)
			<< readable(entries[i].key) << ": " << readable(entries[i].text);
	}

	const VersionNode &var = root.children[1];
	ASSERT_EQ(keys_of(var), std::vector<std::u16string>{u"Translation"});
	EXPECT_EQ(var.children[0].bytes, (std::vector<uint8_t>{0x11, 0x04, 0xA4, 0x03}));
}

// Names that Windows XP's own KERNEL32.dll and msvcrt.dll export, each
// established from a source, for the 32-bit program's imports to be held to.
// A new import fails the test below until its name is established here
// too, or the build stops importing it.
// - KERNEL32.dll: Microsoft's reference pages
//   (learn.microsoft.com/windows/win32/api) give the "Minimum supported
//   client" of GetLocalTime as Windows 2000 Professional and of
//   SetUnhandledExceptionFilter as Windows XP. The other fourteen are the
//   Win32 basics (critical sections, libraries, thread-local storage,
//   virtual memory) that KERNEL32.dll has exported since Windows NT; their
//   pages were not all read, so confirm a name against its page before
//   adding one like it.
// - msvcrt.dll: mingw-w64's msvcrt.def.in (mingw-w64-crt/lib-common), which
//   lists msvcrt.dll's exports by the release that added them. Each name
//   below is in its first list, the symbols of Visual C++ 4.2's msvcrt.dll
//   that Windows NT 4.0's also has, long before XP's; its sections for
//   Windows XP and later add none of them.
const std::map<std::string, std::set<std::string>> windows_xp_exports = {
	{"kernel32.dll",
	 {"DeleteCriticalSection", "EnterCriticalSection", "FreeLibrary", "GetLastError", "GetLocalTime",
	  "GetModuleHandleA", "GetProcAddress", "GetStartupInfoA", "InitializeCriticalSection",
	  "LeaveCriticalSection", "LoadLibraryA", "SetUnhandledExceptionFilter", "Sleep", "TlsGetValue",
	  "VirtualProtect", "VirtualQuery"}},
	{"msvcrt.dll",
	 {"__getmainargs", "__initenv", "__p__acmdln", "__p__commode", "__p__fmode", "__set_app_type",
	  "__setusermatherr", "_amsg_exit", "_cexit", "_errno", "_initterm", "_iob", "_onexit", "abort", "calloc",
	  "exit", "fclose", "ferror", "fflush", "fprintf", "free", "fwrite", "malloc", "memcpy", "printf", "signal",
	  "strerror", "strlen", "strncmp", "vfprintf"}},
};

// The 32-bit program is the one of record and reaches back to Windows XP
// (5.1): its header asks for no later Windows, and it imports nothing XP's
// system DLLs lack. A toolchain that raised either would end that silently.
TEST(Win32Exe, StartsOnWindowsXp)
{
	PeImage pe = read_pe_image(BUILD_DIR "/win32/horvit.exe");
	const std::pair<uint16_t, uint16_t> windows_xp{5, 1};
	EXPECT_LE(pe.os_version, windows_xp) << pe.os_version.first << "." << pe.os_version.second;
	EXPECT_LE(pe.subsystem_version, windows_xp)
		<< pe.subsystem_version.first << "." << pe.subsystem_version.second;
	for (const auto &[dll, functions] : pe.imports) {
		auto exports = windows_xp_exports.find(lower(dll));
		ASSERT_NE(exports, windows_xp_exports.end()) << dll << " is no DLL of Windows XP's listed here";
		for (const std::string &function : functions)
			EXPECT_EQ(exports->second.count(function), 1u) << dll << " " << function;
	}
}

INSTANTIATE_TEST_SUITE_P(, WindowsExe,
			 testing::Values(Executable{"win32", BUILD_DIR "/win32/horvit.exe", 0x14c, 0x10b},
					 Executable{"win64", BUILD_DIR "/win64/horvit.exe", 0x8664, 0x20b}),
			 [](const auto &info) { return info.param.name; });

}  // namespace
