#include "pe_image.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

class Bytes {
public:
	explicit Bytes(std::vector<uint8_t> data) : data_(std::move(data)) {}

	template <typename T> T at(size_t offset) const
	{
		check(offset, sizeof(T));
		T value = 0;
		for (size_t i = 0; i < sizeof(T); ++i)
			value = static_cast<T>(value | static_cast<T>(static_cast<T>(data_[offset + i]) << (8 * i)));
		return value;
	}
	std::string c_string(size_t offset) const
	{
		std::string s;
		for (char c; (c = static_cast<char>(at<uint8_t>(offset))) != 0; ++offset)
			s += c;
		return s;
	}
	std::vector<uint8_t> slice(size_t offset, size_t size) const
	{
		check(offset, size);
		return {data_.begin() + static_cast<long>(offset), data_.begin() + static_cast<long>(offset + size)};
	}
	size_t size() const { return data_.size(); }

private:
	void check(size_t offset, size_t size) const
	{
		if (offset > data_.size() || size > data_.size() - offset)
			throw std::runtime_error("read past the end at offset " + std::to_string(offset));
	}
	std::vector<uint8_t> data_;
};

struct Section {
	uint32_t address, size, file_offset;
};

class Image {
public:
	explicit Image(const std::string &path) : file_(read_file(path)) {}

	PeImage read()
	{
		PeImage pe;
		if (file_.at<uint16_t>(0) != 0x5a4d)
			throw std::runtime_error("no MZ header");
		size_t header = file_.at<uint32_t>(0x3c);
		if (file_.at<uint32_t>(header) != 0x4550)
			throw std::runtime_error("no PE signature");
		pe.machine = file_.at<uint16_t>(header + 4);
		uint16_t section_count = file_.at<uint16_t>(header + 6);
		pe.timestamp = file_.at<uint32_t>(header + 8);
		uint16_t optional_size = file_.at<uint16_t>(header + 20);
		size_t optional = header + 24;
		pe.optional_magic = file_.at<uint16_t>(optional);
		pe.subsystem = file_.at<uint16_t>(optional + 68);
		pe.os_version = {file_.at<uint16_t>(optional + 40), file_.at<uint16_t>(optional + 42)};
		pe.subsystem_version = {file_.at<uint16_t>(optional + 48), file_.at<uint16_t>(optional + 50)};
		pe.dll_characteristics = file_.at<uint16_t>(optional + 70);
		wide_ = pe.optional_magic == 0x20b;
		size_t directories = optional + (wide_ ? 112 : 96);

		for (size_t s = optional + optional_size, i = 0; i < section_count; ++i, s += 40)
			sections_.push_back({file_.at<uint32_t>(s + 12), file_.at<uint32_t>(s + 8), file_.at<uint32_t>(s + 20)});

		if (uint32_t imports = file_.at<uint32_t>(directories + 8))
			read_imports(imports, pe);
		if (uint32_t resources = file_.at<uint32_t>(directories + 16))
			read_resources(offset_of(resources), offset_of(resources), 0, {}, pe);
		return pe;
	}

private:
	static std::vector<uint8_t> read_file(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		if (!in)
			throw std::runtime_error("cannot open " + path);
		return {std::istreambuf_iterator<char>(in), {}};
	}

	size_t offset_of(uint32_t address) const
	{
		for (const Section &s : sections_)
			if (address >= s.address && address < s.address + s.size)
				return address - s.address + s.file_offset;
		throw std::runtime_error("address " + std::to_string(address) + " is in no section");
	}

	void read_imports(uint32_t address, PeImage &pe) const
	{
		for (size_t d = offset_of(address); file_.at<uint32_t>(d + 12) != 0; d += 20) {
			auto &functions = pe.imports[file_.c_string(offset_of(file_.at<uint32_t>(d + 12)))];
			uint32_t lookup = file_.at<uint32_t>(d) ? file_.at<uint32_t>(d) : file_.at<uint32_t>(d + 16);
			size_t entry_size = wide_ ? 8 : 4;
			for (size_t e = offset_of(lookup);; e += entry_size) {
				uint64_t entry = wide_ ? file_.at<uint64_t>(e) : file_.at<uint32_t>(e);
				if (entry == 0)
					break;
				bool by_ordinal = entry >> (wide_ ? 63 : 31);
				if (!by_ordinal)
					functions.insert(file_.c_string(offset_of(static_cast<uint32_t>(entry)) + 2));
			}
		}
	}

	// The resource tree has three levels: type, name, language.
	void read_resources(size_t root, size_t directory, int level, std::vector<uint32_t> path, PeImage &pe) const
	{
		if (level > 2)
			throw std::runtime_error("resource tree deeper than three levels");
		size_t count = size_t{file_.at<uint16_t>(directory + 12)} + file_.at<uint16_t>(directory + 14);
		for (size_t i = 0, entry = directory + 16; i < count; ++i, entry += 8) {
			uint32_t id = file_.at<uint32_t>(entry);
			uint32_t target = file_.at<uint32_t>(entry + 4);
			if (id & 0x80000000u)
				continue;
			std::vector<uint32_t> here = path;
			here.push_back(id);
			if (target & 0x80000000u) {
				read_resources(root, root + (target & 0x7fffffffu), level + 1, here, pe);
			} else if (level == 2) {
				size_t leaf = root + target;
				pe.resources.push_back({here[0], here[1], here[2],
							file_.slice(offset_of(file_.at<uint32_t>(leaf)), file_.at<uint32_t>(leaf + 4))});
			}
		}
	}

	Bytes file_;
	std::vector<Section> sections_;
	bool wide_ = false;
};

size_t aligned4(size_t offset)
{
	return (offset + 3) & ~size_t{3};
}

VersionNode parse_node(const Bytes &block, size_t start, size_t &end)
{
	VersionNode node;
	size_t length = block.at<uint16_t>(start);
	size_t value_length = block.at<uint16_t>(start + 2);
	node.is_text = block.at<uint16_t>(start + 4) == 1;
	end = start + length;
	if (length < 6 || end > block.size())
		throw std::runtime_error("version node of impossible length");

	size_t at = start + 6;
	for (char16_t c; (c = block.at<char16_t>(at)) != 0; at += 2)
		node.key += c;
	at = aligned4(at + 2);

	// A text value's length counts UTF-16 units, a binary value's counts bytes.
	size_t value_bytes = node.is_text ? value_length * 2 : value_length;
	if (node.is_text) {
		for (size_t i = 0; i < value_length; ++i)
			node.text += block.at<char16_t>(at + 2 * i);
		while (!node.text.empty() && node.text.back() == 0)
			node.text.pop_back();
	} else {
		node.bytes = block.slice(at, value_bytes);
	}
	for (at = aligned4(at + value_bytes); at < end;) {
		size_t child_end;
		node.children.push_back(parse_node(block, at, child_end));
		at = aligned4(child_end);
	}
	return node;
}

}  // namespace

PeImage read_pe_image(const std::string &path)
{
	return Image(path).read();
}

VersionNode parse_version_block(const std::vector<uint8_t> &data)
{
	size_t end;
	return parse_node(Bytes(data), 0, end);
}
