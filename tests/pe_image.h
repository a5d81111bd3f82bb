// A reader of the parts of a Windows executable (PE) that the tests check:
// its headers, the DLLs and functions it imports, and its resources.
#ifndef HORVIT_TESTS_PE_IMAGE_H
#define HORVIT_TESTS_PE_IMAGE_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct Resource {
	uint32_t type;  // resources named by string rather than number are not read
	uint32_t name;
	uint32_t language;
	std::vector<uint8_t> data;
};

struct PeImage {
	uint16_t machine = 0;
	uint16_t optional_magic = 0;  // 0x10b PE32, 0x20b PE32+
	uint16_t subsystem = 0;
	// The oldest Windows the image asks for, major and minor: the operating
	// system's version and the subsystem's. Windows refuses to start an
	// image whose subsystem version is later than its own.
	std::pair<uint16_t, uint16_t> os_version, subsystem_version;
	uint16_t dll_characteristics = 0;
	uint32_t timestamp = 0;
	std::map<std::string, std::set<std::string>> imports;  // DLL -> functions imported by name
	std::vector<Resource> resources;
};

// Throws std::runtime_error when the file is not a well-formed PE image.
PeImage read_pe_image(const std::string &path);

// One node of a version resource: a key, a value (UTF-16 text or raw bytes) and children.
struct VersionNode {
	std::u16string key;
	bool is_text = false;
	std::u16string text;         // without its terminating NULs
	std::vector<uint8_t> bytes;  // the value as stored, for binary nodes
	std::vector<VersionNode> children;
};

// Throws std::runtime_error when the block is malformed.
VersionNode parse_version_block(const std::vector<uint8_t> &data);

#endif
