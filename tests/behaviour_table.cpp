#include "behaviour_table.h"

#include <algorithm>
#include <filesystem>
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

// The zone files of tests/zones, valid (good/) or not (bad/), by name.
std::vector<std::string> zone_files_in(const std::string &folder)
{
	std::vector<std::string> names;
	for (const auto &entry : std::filesystem::directory_iterator(folder))
		names.push_back(entry.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

// What TZ may name on Linux. None may hold the program up: a hang is killed
// at the short limit and fails. Whatever cannot be read gives UTC, even where
// the system's zone is Kathmandu's; the valid files in tests/zones hold
// Kathmandu's zone too, so a fallback shows.
void add_zone_file_cases(const Platform &p, std::vector<Case> &table)
{
	const std::string zones = std::string(SOURCE_DIR) + "/tests/zones";
	const std::string kathmandu = read_file(zones + "/good/kathmandu");
	struct ZoneFile {
		std::string behaviour, label, tz;
		Input in;
		std::string content;  // written to the file TZ names, when there is one
		std::string tzdir = "";  // where TZ's name is looked up, when not the system's zones
		std::string stdin_from = "";  // a file standard input is redirected from, by the shell
	};
	// The FIFO is made by the test that runs these cases.
	const std::string fifo = p.scratch + "/fifo", padded = p.scratch + "/padded-to-";
	std::vector<ZoneFile> cases = {
		{"unreadable zone", "FIFO with no writer", ":" + fifo, Input::null_device, ""},
		{"unreadable zone", "FIFO with no writer, no colon", fifo, Input::null_device, ""},
		{"unreadable zone", "standard input, a pipe that never sends", ":/dev/stdin", Input::silent_pipe, ""},
		{"unreadable zone", "a directory", ":/usr/share/zoneinfo", Input::null_device, ""},
		{"unreadable zone", "/dev/zero", ":/dev/zero", Input::null_device, ""},
		{"unreadable zone", "random bytes", ":" + p.scratch + "/random", Input::null_device, noise(4096)},
		// Bytes after the footer are for later versions; a file that fills
		// the reader's 64 KiB is no zone file.
		{"unusual zone file", "65,535 bytes", ":" + padded + "65535", Input::null_device,
		 kathmandu + std::string(65535 - kathmandu.size(), 'x')},
		{"unreadable zone", "65,536 bytes", ":" + padded + "65536", Input::null_device,
		 kathmandu + std::string(65536 - kathmandu.size(), 'x')},
		// With standard input closed the zone file opens as descriptor 0,
		// which is as good as any other.
		{"unusual zone file", "standard input closed, the file opened as descriptor 0", "Asia/Kathmandu",
		 Input::closed, ""},
		// A file that is there decides, even when its name is a rule too, and
		// even when it opens as descriptor 0.
		{"unreadable zone", "a broken zone file named JST-9", "JST-9", Input::null_device, noise(300),
		 p.scratch + "/tzdir"},
		{"unreadable zone", "a broken zone file named JST-9, opened as descriptor 0", "JST-9", Input::closed,
		 noise(300), p.scratch + "/tzdir"},
		// /dev/stdin is a path like any other, opened anew: with standard
		// input redirected from a zone file, it is that file.
		{"unusual zone file", "/dev/stdin, standard input redirected from a zone file", ":/dev/stdin",
		 Input::null_device, "", "", zones + "/good/kathmandu"},
	};
	for (const std::string &name : zone_files_in(zones + "/bad"))
		cases.push_back({"unreadable zone", name, ":" + zones + "/bad/" + name, Input::null_device, ""});
	for (const std::string &name : zone_files_in(zones + "/good"))
		cases.push_back({"unusual zone file", name, ":" + zones + "/good/" + name, Input::null_device, ""});

	for (const ZoneFile &c : cases) {
		Launch l = p.launch();
		l.env.push_back({"TZ", c.tz});
		l.stdin_as = c.in;
		l.limit_seconds = 20;
		if (!c.tzdir.empty()) {
			l.env.push_back({"TZDIR", c.tzdir});
			l.files = {{c.tzdir + "/" + c.tz, c.content}};
		} else if (!c.content.empty()) {
			l.files = {{c.tz.substr(1), c.content}};
		}
		if (!c.stdin_from.empty())
			l.argv.insert(l.argv.begin(), {"sh", "-c", "exec \"$@\" <\"$0\"", c.stdin_from});
		const bool unreadable = c.behaviour == "unreadable zone";
		if (unreadable)
			l = with_system_zone(l);
		table.push_back({c.behaviour, c.label, l, unreadable ? "UTC" : "Asia/Kathmandu"});
	}

	// With TZ unset the system's zone, /etc/localtime, which here is UTC: in
	// a mount namespace of its own the program finds Kathmandu's there.
	Launch l = with_system_zone(p.launch());
	l.env.push_back({"TZ", std::nullopt});
	l.limit_seconds = 20;
	table.push_back({"unusual zone file", "TZ unset, /etc/localtime Kathmandu's", l, "Asia/Kathmandu"});
}

// The build's Windows installer, made by the suite's windows_installers
// step, installed, run by name, upgraded to the same build's package of a
// later version, refused over that, and removed, as a user does, in a Wine
// prefix of the case's own, or in the virtual machine the one its other
// cases ran in (tests/installer.sh). 64-bit Windows puts the 32-bit package
// in Program Files (x86); Wine here runs no 32-bit code, so there that
// package is installed and removed only, and the virtual machine's 32-bit
// Wine runs its program.
void add_installer_cases(const Platform &p, std::vector<Case> &table)
{
	const std::string installers = std::string(SCRATCH_DIR) + "/installers/";
	struct Installer {
		const char *build, *mode, *folder;
	};
	const std::vector<Installer> installers_here =
		p.program == std::string(BUILD_DIR) + "/win64/horvit.exe"
			? std::vector<Installer>{{"win64", "upgrade", "Program Files"},
						 {"win32", "install-only", "Program Files (x86)"}}
			: std::vector<Installer>{{"win32", "upgrade", "Program Files"}};
	for (const Installer &i : installers_here) {
		// In the virtual machine, the prefix the table's cases ran in, with
		// their Wine server, the last case to use it.
		std::string prefix = p.wine_up ? "-" : p.scratch + "/installer-" + i.build;
		const bool upgrade = i.mode == std::string("upgrade");
		Launch l;
		l.argv = {"sh", std::string(SOURCE_DIR) + "/tests/installer.sh", i.mode, installers + i.build + ".msi",
			  std::string(BUILD_DIR) + "/" + i.build + "/horvit.exe", i.folder, prefix,
			  upgrade ? installers + i.build + "-later.msi" : "", upgrade ? LATER_VERSION : ""};
		l.argv.insert(l.argv.end(), p.via.begin(), p.via.end());
		l.env = p.env;
		// A new prefix's boot and eleven Wine starts under one server: some
		// 20 s here; in the virtual machine, under its running server, 60 s.
		l.limit_seconds = 600;
		table.push_back({"installer", std::string(i.build) + " MSI, " + i.mode, l, std::nullopt});
	}
}

}  // namespace

Launch with_system_zone(Launch launch)
{
	launch.argv.insert(launch.argv.begin(), {"unshare", "--mount", "sh", "-c",
						 "mount --bind \"$1\" /etc/localtime && shift && exec \"$@\"", "sh",
						 std::string(SOURCE_DIR) + "/tests/zones/good/kathmandu"});
	return launch;
}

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
		// A zone nobody knows is UTC on Linux, not the system's zone.
		if (!p.windows && tz == "Nowhere/Atlantis")
			l = with_system_zone(l);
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
	Launch gone = p.launch();
	gone.stdout_as = Output::reader_gone;
	add("reader gone", "standard output a pipe whose reader has gone", gone);

	if (p.windows) {
		Launch l;
		l.argv = p.via;
		l.argv.insert(l.argv.end(), {"cmd", "/c", "example.bat"});
		l.env = p.env;
		l.env.push_back({"WINEPATH", windows_path(folder_of(p.program))});
		l.cwd = p.scratch + "/batch";
		l.files = {{l.cwd + "/example.bat", readme_batch_file()}};
		add("batch file", "the README's example", l);
		add_installer_cases(p, table);
	} else {
		add_zone_file_cases(p, table);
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
