#include "time_of_day.h"

#include <cstdio>
#include <cstdlib>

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

namespace {

void set_tz(const std::optional<std::string> &tz)
{
	if (tz)
		setenv("TZ", tz->c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
}

}  // namespace

GlibcZone::GlibcZone(const std::optional<std::string> &tz)
{
	if (const char *was = getenv("TZ"))
		saved_ = was;
	set_tz(tz);
}

GlibcZone::~GlibcZone() { set_tz(saved_); }

SYSTEMTIME GlibcZone::local_time(const timespec &instant) const
{
	tm local{};
	SYSTEMTIME st{};
	if (!localtime_r(&instant.tv_sec, &local))
		return st;
	st.wYear = static_cast<WORD>(local.tm_year + 1900);
	st.wMonth = static_cast<WORD>(local.tm_mon + 1);
	st.wDayOfWeek = static_cast<WORD>(local.tm_wday);
	st.wDay = static_cast<WORD>(local.tm_mday);
	st.wHour = static_cast<WORD>(local.tm_hour);
	st.wMinute = static_cast<WORD>(local.tm_min);
	st.wSecond = static_cast<WORD>(local.tm_sec);
	st.wMilliseconds = static_cast<WORD>(instant.tv_nsec / 1000000);
	return st;
}

long GlibcZone::utc_offset(time_t t) const
{
	tm local{};
	localtime_r(&t, &local);
	return local.tm_gmtoff;
}

std::vector<SYSTEMTIME> glibc_local_times(const std::vector<timespec> &instants,
					  const std::optional<std::string> &tz)
{
	GlibcZone zone(tz);
	std::vector<SYSTEMTIME> times;
	for (const timespec &instant : instants)
		times.push_back(zone.local_time(instant));
	return times;
}

SYSTEMTIME glibc_local_time(const timespec &instant, const std::optional<std::string> &tz)
{
	return glibc_local_times({instant}, tz).at(0);
}

std::string instant_text(const timespec &instant)
{
	char text[64];
	snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(instant.tv_sec), instant.tv_nsec);
	return text;
}

std::string local_time_line(const SYSTEMTIME &st)
{
	char text[64];
	snprintf(text, sizeof text, "%04d-%02d-%02d %d %02d:%02d:%02d.%03d\n", st.wYear, st.wMonth, st.wDay,
		 st.wDayOfWeek, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
	return text;
}

bool between_on_dial(long first, long t, long last)
{
	if (first <= last)
		return first <= t && t <= last;
	return first <= t || t <= last;
}
