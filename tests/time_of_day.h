// The report line and the local time of day, as the tests read them.
#ifndef HORVIT_TESTS_TIME_OF_DAY_H
#define HORVIT_TESTS_TIME_OF_DAY_H

#include <optional>
#include <string>

#include "systemtime.h"

constexpr long ms_per_day = 24L * 60 * 60 * 1000;

// Milliseconds since local midnight.
long ms_of_day(const SYSTEMTIME &st);

// The milliseconds since midnight that a report line gives, when it is exactly
// HH:MM:SS.mmm with every field in range followed by line_end; nothing otherwise.
std::optional<long> parse_report(const std::string &text, const std::string &line_end);

// Makes this process use the zone TZ names, or the system's zone when there is none.
void use_time_zone(const std::optional<std::string> &tz);

// Whether `t` lies from `first` to `last` going forward on the 24-hour dial:
// a run that spans midnight reads a `t` smaller than `first`.
bool between_on_dial(long first, long t, long last);

#endif
