#include "zone_file_writer.h"

namespace {

void put32(std::string &out, uint32_t n)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out += static_cast<char>(n >> shift & 0xff);
}

void put64(std::string &out, uint64_t n)
{
	put32(out, static_cast<uint32_t>(n >> 32));
	put32(out, static_cast<uint32_t>(n));
}

void put_time(std::string &out, int64_t t, int time_size)
{
	if (time_size == 8)
		put64(out, static_cast<uint64_t>(t));
	else
		put32(out, static_cast<uint32_t>(t));
}

}  // namespace

std::string header_and_block(const ZoneFile &z, int which)
{
	const Block &b = which == 0 && z.block32 ? *z.block32 : z.block;
	const int time_size = which == 0 ? 4 : 8;
	uint32_t counts[6] = {b.isutcnt, b.isstdcnt, static_cast<uint32_t>(b.leaps.size()),
			      static_cast<uint32_t>(b.times.size()), static_cast<uint32_t>(b.types.size()),
			      static_cast<uint32_t>(b.chars.size())};
	for (const auto &[header, field, value] : z.lies)
		if (header == which)
			counts[field] = value;
	std::string out = "TZif";
	out += z.version;
	out += std::string(15, '\0');
	for (uint32_t count : counts)
		put32(out, count);
	for (int64_t t : b.times)
		put_time(out, t, time_size);
	for (uint8_t i : b.indexes)
		out += static_cast<char>(i);
	for (const TimeType &type : b.types) {
		put32(out, static_cast<uint32_t>(type.offset));
		out += static_cast<char>(type.isdst);
		out += static_cast<char>(type.abbreviation);
	}
	out += b.chars;
	for (const auto &[t, correction] : b.leaps) {
		put_time(out, t, time_size);
		put32(out, static_cast<uint32_t>(correction));
	}
	out += std::string(b.isstdcnt + b.isutcnt, '\0');
	return out;
}

std::string zone_file_bytes(const ZoneFile &z)
{
	std::string out = header_and_block(z, 0);
	if (z.version != '\0')
		out += header_and_block(z, 1) + z.footer_open + z.footer + z.footer_close;
	return out;
}
