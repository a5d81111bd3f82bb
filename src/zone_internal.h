// What the zone reader's files share: numbers as zone files store them, and a rule's offset.
#ifndef HORVIT_ZONE_INTERNAL_H
#define HORVIT_ZONE_INTERNAL_H

#include <stdint.h>

#include "zone.h"

// Big-endian, as the format stores numbers; the compiler makes each one
// load (and a byte swap where the machine is little-endian).
inline uint32_t be32(const unsigned char *p)
{
	return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

inline uint64_t be64(const unsigned char *p)
{
	return uint64_t{p[0]} << 56 | uint64_t{p[1]} << 48 | uint64_t{p[2]} << 40 | uint64_t{p[3]} << 32 |
	       uint64_t{p[4]} << 24 | uint64_t{p[5]} << 16 | uint64_t{p[6]} << 8 | p[7];
}

// Two's complement, as the format stores signed numbers.
inline int32_t signed32(const unsigned char *p) { return static_cast<int32_t>(be32(p)); }

inline int64_t time_at(const unsigned char *p, uint32_t time_size)
{
	return time_size == 8 ? static_cast<int64_t>(be64(p)) : signed32(p);
}

// Seconds east of UTC at instant t under the rule.
int32_t rule_offset(const Rule &rule, int64_t t);

#endif
