#include "behaviour_table.h"

#include <random>

#include "case_file.h"

namespace {

// Z: is the whole Unix file system under Wine.
std::string windows_path(std::string path)
{
	for (char &c : path)
		if (c == '/')
			c = '\\';
	return "Z:" + path;
}

std::string folder_of(const std::string &path) { return path.substr(0, path.rfind('/')); }

// The README's batch file, exactly as a reader copies it.
std::string readme_batch_file()
{
	std::string readme = read_file(std::string(SOURCE_DIR) + "/README.md");
	const std::string open = "```bat\n", close = "```\n";
	size_t start = readme.find(open);
	if (start == std::string::npos)
		return "";
	start += open.size();
	return readme.substr(start, readme.find(close, start) - start);
}

// Bytes that are no zone file, the same on every run.
std::string noise(size_t size)
{
	std::mt19937 random(1);
	std::string bytes(size, '\0');
	for (char &c : bytes)
		c = static_cast<char>(random() & 0xff);
	return bytes;
}

}  // namespace

std::vector<Case> behaviour_table(const Platform &p)
{
	std::vector<Case> table;
	auto add = [&](const std::string &behaviour, const std::string &label, Launch launch) {
		table.push_back({behaviour, label, std::move(launch), std::nullopt});
	};

	add("line", "no arguments", p.launch());

	const std::vector<std::optional<std::string>> zones = {
		"UTC", "JST-9", "Asia/Kolkata", "Asia/Kathmandu", "EST5EDT,M3.2.0,M11.1.0",
		":Europe/Paris", "Nowhere/Atlantis", std::nullopt,
	};
	for (const auto &tz : zones) {
		Launch l = p.launch();
		l.env.push_back({"TZ", tz});
		table.push_back({"zone", "TZ=" + tz.value_or("(unset)"), l, tz});
	}

	// Windows caps a whole command line at 32,767 characters; Linux takes
	// far more than these.
	const std::vector<std::pair<std::string, std::vector<std::string>>> arguments = {
		{"Windows help switch", {"/?"}},
		{"long options", {"--help", "--version"}},
		{"short options", {"-x", "-h", "-"}},
		{"empty argument", {""}},
		{"very long argument", {std::string(p.windows ? 16000 : 100000, 'x')}},
		{"invalid UTF-8", {"\xff\xfe", "\xc3\x28", "\xe2\x82"}},
		{"thousands of arguments", std::vector<std::string>(p.windows ? 2000 : 10000, "/t")},
	};
	for (const auto &[label, args] : arguments)
		add("arguments", label, p.launch(args));

	for (Input in : {Input::closed, Input::silent_pipe}) {
		Launch l = p.launch();
		l.stdin_as = in;
		add("stdin", in == Input::closed ? "closed" : "pipe that never sends", l);
	}

	// The label is the reason the program must give.
	for (const auto &[out, reason] : {std::pair{Output::closed, "Bad file descriptor"},
					  std::pair{Output::full_device, "No space left on device"}}) {
		Launch l = p.launch();
		l.stdout_as = out;
		add("write failure", reason, l);
	}

	if (p.windows) {
		Launch l;
		l.argv = p.via;
		l.argv.insert(l.argv.end(), {"cmd", "/c", "example.bat"});
		l.env = p.env;
		l.env.push_back({"WINEPATH", windows_path(folder_of(p.program))});
		l.cwd = p.scratch + "/batch";
		l.files = {{l.cwd + "/example.bat", readme_batch_file()}};
		add("batch file", "the README's example", l);
	} else {
		// Zone files that are no zone files. None may hold the program up: a
		// hang is killed at the short limit and fails.
		// The FIFO is made by the test that runs these cases.
		const std::string fifo = p.scratch + "/fifo", zones = "/usr/share/zoneinfo";
		const std::string paris = read_file(zones + "/Europe/Paris");
		struct ZoneFile {
			std::string label, tz;
			Input in;
			std::string content;  // written to the file TZ names, when there is one
		};
		const ZoneFile cases[] = {
			{"FIFO with no writer", ":" + fifo, Input::null_device, ""},
			{"FIFO with no writer, no colon", fifo, Input::null_device, ""},
			{"standard input, a pipe that never sends", ":/dev/stdin", Input::silent_pipe, ""},
			{"a directory", ":" + zones, Input::null_device, ""},
			{"/dev/zero", ":/dev/zero", Input::null_device, ""},
			{"truncated zone file", ":" + p.scratch + "/truncated", Input::null_device,
			 paris.substr(0, paris.size() / 2)},
			{"random bytes", ":" + p.scratch + "/random", Input::null_device, noise(4096)},
		};
		for (const ZoneFile &c : cases) {
			Launch l = p.launch();
			l.env.push_back({"TZ", c.tz});
			l.stdin_as = c.in;
			l.limit_seconds = 20;
			l.cwd = p.scratch;
			if (!c.content.empty())
				l.files = {{c.tz.substr(1), c.content}};
			add("zone file", c.label, l);
		}
	}
	return table;
}

static std::vector<Platform> platforms_where_windows_is(bool windows)
{
	std::vector<Platform> list;
	for (const Platform &p : platforms())
		if (p.windows == windows)
			list.push_back(p);
	return list;
}

std::vector<Platform> linux_platforms() { return platforms_where_windows_is(false); }
std::vector<Platform> windows_platforms() { return platforms_where_windows_is(true); }
