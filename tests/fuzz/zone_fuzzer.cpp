// libFuzzer's target over the zone reader: the fuzzer's bytes, exactly, as a
// zone file, or, built with FUZZ_TZ_STRINGS, as a TZ rule. Whatever reads is
// then converted at instants from the calendar's ends to either side of now.
#include <stddef.h>
#include <stdint.h>

#include "systemtime.h"
#include "zone.h"

namespace {

void convert_at_every_kind_of_instant(const Zone &zone)
{
	static const int64_t instants[] = {
		INT64_MIN, INT64_MIN + 1, -(int64_t{1} << 50) - 1, -62167219201, -62167219200, -11644473600,
		-2208988800, -1, 0, 1, 951782400, 1767225599, 1767225600, 1772953200, 1781524800, 1793512800,
		4102444800, 14200000000, 1942830460799, 2005949145600, int64_t{1} << 50, INT64_MAX - 1, INT64_MAX,
	};
	for (int64_t t : instants) {
		utc_offset(zone, t);
		systemtime_in(zone, timespec{static_cast<time_t>(t), 999999999});
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	Zone zone{};
#ifdef FUZZ_TZ_STRINGS
	zone.has_rule = read_rule(reinterpret_cast<const char *>(data), size, &zone.rule);
	if (zone.has_rule)
		convert_at_every_kind_of_instant(zone);
#else
	if (read_zone_file(data, size, &zone))
		convert_at_every_kind_of_instant(zone);
#endif
	return 0;
}
