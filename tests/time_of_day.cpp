#include "time_of_day.h"

#include <cstdlib>
#include <ctime>

long ms_of_day(const SYSTEMTIME &st)
{
	return ((st.wHour * 60L + st.wMinute) * 60L + st.wSecond) * 1000L + st.wMilliseconds;
}

std::optional<long> parse_report(const std::string &text, const std::string &line_end)
{
	static const std::string shape = "dd:dd:dd.ddd";
	if (text.size() != shape.size() + line_end.size() || text.compare(shape.size(), line_end.size(), line_end) != 0)
		return std::nullopt;
	for (size_t i = 0; i < shape.size(); ++i) {
		bool digit = text[i] >= '0' && text[i] <= '9';
		if (shape[i] == 'd' ? !digit : text[i] != shape[i])
			return std::nullopt;
	}
	auto field = [&](size_t at, size_t width) { return std::stol(text.substr(at, width)); };
	long hour = field(0, 2), minute = field(3, 2), second = field(6, 2), ms = field(9, 3);
	if (hour > 23 || minute > 59 || second > 59)
		return std::nullopt;
	return ((hour * 60 + minute) * 60 + second) * 1000 + ms;
}

void use_time_zone(const std::optional<std::string> &tz)
{
	if (tz)
		setenv("TZ", tz->c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
}

bool between_on_dial(long first, long t, long last)
{
	if (first <= last)
		return first <= t && t <= last;
	return first <= t || t <= last;
}
