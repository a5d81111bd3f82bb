// The cases every build of horvit is held to, by behaviour, for one platform.
#ifndef HORVIT_TESTS_BEHAVIOUR_TABLE_H
#define HORVIT_TESTS_BEHAVIOUR_TABLE_H

#include <optional>
#include <string>
#include <vector>

#include "platform.h"

struct Case {
	std::string behaviour;
	std::string label;
	Launch launch;
	std::optional<std::string> tz;  // the zone a printed time is read in; the system's when none
};

// Launches only: the files the cases need are written by the launches themselves.
std::vector<Case> behaviour_table(const Platform &platform);

// The launch in a mount namespace of its own, where the system's zone,
// /etc/localtime, is Kathmandu's (tests/zones/good/kathmandu, +05:45), not
// this machine's UTC, so that the system's zone and UTC differ (which is
// why the suite runs as root).
Launch with_system_zone(Launch launch);

std::vector<Platform> linux_platforms();
std::vector<Platform> windows_platforms();

#endif
