// Zone files (RFC 9636, `man 5 tzfile`): the format, and the checks a file passes before it is used.
#include <string.h>

#include "zone.h"
#include "zone_internal.h"

namespace {

constexpr size_t header_size = 44;
// The offsets a zone file may hold: more than -25 h, less than 26 h.
constexpr int32_t min_offset = -89999, max_offset = 93599;

// Bytes not yet read; every read is checked against what is left.
struct Cursor {
	const unsigned char *at;
	size_t left;

	const unsigned char *take(uint64_t n)
	{
		if (n > left)
			return nullptr;
		const unsigned char *taken = at;
		at += n;
		left -= static_cast<size_t>(n);
		return taken;
	}
};

struct Header {
	unsigned char version;
	uint32_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

bool read_header(Cursor &in, Header *h)
{
	const unsigned char *p = in.take(header_size);
	if (!p || memcmp(p, "TZif", 4) != 0)
		return false;
	h->version = p[4];
	h->isutcnt = be32(p + 20);
	h->isstdcnt = be32(p + 24);
	h->leapcnt = be32(p + 28);
	h->timecnt = be32(p + 32);
	h->typecnt = be32(p + 36);
	h->charcnt = be32(p + 40);
	return h->version == 0 || h->version == '2' || h->version == '3' || h->version == '4';
}

// At most 30 * 2^32 bytes: no 64-bit overflow, whatever the counts.
uint64_t block_size(const Header &h, uint32_t time_size)
{
	return uint64_t{h.timecnt} * (time_size + 1) + uint64_t{h.typecnt} * 6 + h.charcnt +
	       uint64_t{h.leapcnt} * (time_size + 4) + h.isstdcnt + h.isutcnt;
}

// typecnt and charcnt of 0 are refused as the format asks (RFC 9636, 3.1),
// though neither test ever decides alone: the type indexes' check takes
// type 0 as used even with no transitions, and with no characters no
// abbreviation starts before a NUL.
bool counts_are_sound(const Header &h)
{
	return h.typecnt >= 1 && h.charcnt >= 1 && (h.isutcnt == 0 || h.isutcnt == h.typecnt) &&
	       (h.isstdcnt == 0 || h.isstdcnt == h.typecnt);
}

// Times strictly ascending, each with a type; the loop is the reader's
// hottest, so it is made once for each size of time.
template <uint32_t time_size>
bool transitions_are_sound(const Zone &z)
{
	unsigned char highest = 0;
	for (uint32_t i = 0; i < z.timecnt; i++)
		highest = z.indexes[i] > highest ? z.indexes[i] : highest;
	if (highest >= z.typecnt)
		return false;
	int64_t previous = z.timecnt > 0 ? time_at(z.times, time_size) : 0;
	for (uint32_t i = 1; i < z.timecnt; i++) {
		int64_t t = time_at(z.times + size_t{i} * time_size, time_size);
		if (t <= previous)
			return false;
		previous = t;
	}
	return true;
}

bool types_are_sound(const Zone &z, const unsigned char *chars, uint32_t charcnt)
{
	// An abbreviation ends within the characters if it starts at or before
	// their last NUL.
	uint32_t last_nul = charcnt;
	while (last_nul > 0 && chars[last_nul - 1] != '\0')
		last_nul--;
	for (uint32_t i = 0; i < z.typecnt; i++) {
		const unsigned char *type = z.types + size_t{i} * 6;
		int32_t offset = signed32(type);
		unsigned char isdst = type[4], abbreviation = type[5];
		if (offset < min_offset || offset > max_offset || isdst > 1 || abbreviation >= last_nul)
			return false;
	}
	return true;
}

// Leap seconds come after 1970, in order, each one second more or less
// than the last; version 4 may cut the table's start (the first correction
// is then any) and mark its expiry (the last two corrections equal).
bool leap_seconds_are_sound(const unsigned char *leaps, const Header &h, uint32_t time_size)
{
	int64_t previous_time = -1;
	int64_t previous_correction = 0;
	for (uint32_t i = 0; i < h.leapcnt; i++) {
		const unsigned char *leap = leaps + size_t{i} * (time_size + 4);
		int64_t time = time_at(leap, time_size), correction = signed32(leap + time_size);
		int64_t step = correction - previous_correction;
		bool cut_start = h.version == '4' && i == 0;
		bool expiry = h.version == '4' && i > 0 && i == h.leapcnt - 1 && step == 0;
		if (time <= previous_time || (step != 1 && step != -1 && !cut_start && !expiry))
			return false;
		previous_time = time;
		previous_correction = correction;
	}
	return true;
}

// The footer, from version 2 on: a newline, a rule or nothing, a newline.
// What follows is left for later versions of the format.
bool read_footer(Cursor &in, Zone *zone)
{
	const unsigned char *open = in.take(1);
	if (!open || *open != '\n')
		return false;
	size_t length = 0;
	// A rule holds no NUL (RFC 9636, 3.3); this test never decides alone, as
	// the rule's grammar has no place for one either.
	while (length < in.left && in.at[length] != '\n')
		if (in.at[length++] == '\0')
			return false;
	if (length == in.left)
		return false;
	zone->has_rule = length > 0;
	return length == 0 || read_rule(reinterpret_cast<const char *>(in.at), length, &zone->rule);
}

}  // namespace

bool read_zone_file(const unsigned char *data, size_t size, Zone *zone)
{
	Cursor in{data, size};
	Header h;
	if (!read_header(in, &h))
		return false;
	uint32_t time_size = 4;
	if (h.version != 0) {
		// The 32-bit block is for version-1 readers: skipped, never trusted.
		unsigned char version = h.version;
		if (!in.take(block_size(h, 4)) || !read_header(in, &h) || h.version != version)
			return false;
		time_size = 8;
	}
	const unsigned char *block = in.take(block_size(h, time_size));
	if (!block || !counts_are_sound(h))
		return false;

	*zone = Zone{};
	zone->times = block;
	// The block is known to fit, so these stay within it.
	zone->indexes = zone->times + size_t{h.timecnt} * time_size;
	zone->types = zone->indexes + h.timecnt;
	const unsigned char *chars = zone->types + size_t{h.typecnt} * 6;
	const unsigned char *leaps = chars + h.charcnt;
	zone->timecnt = h.timecnt;
	zone->typecnt = h.typecnt;
	zone->time_size = time_size;
	bool transitions_sound = time_size == 8 ? transitions_are_sound<8>(*zone) : transitions_are_sound<4>(*zone);
	return transitions_sound && types_are_sound(*zone, chars, h.charcnt) &&
	       leap_seconds_are_sound(leaps, h, time_size) && (h.version == 0 || read_footer(in, zone));
}
