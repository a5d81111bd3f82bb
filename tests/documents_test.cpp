// The documents' lists of what a project file defines, held to that file: a
// processor, a preset, a make command or a qemu row added to one and not the
// other fails here, naming both. So does a test or a path that a document
// cites and the suite or the tree lacks.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "behaviour_table.h"
#include "case_file.h"

namespace {

const std::string source = SOURCE_DIR;

// Each line of a file of the project, without the blanks that indent it.
std::vector<std::string> lines_of(const std::string &file)
{
	std::vector<std::string> lines;
	std::istringstream in(read_file(source + "/" + file));
	for (std::string line; std::getline(in, line);)
		lines.push_back(line.erase(0, line.find_first_not_of(' ')));
	return lines;
}

// The rows of the Markdown table whose header row is `header`, in `file`.
std::vector<std::string> table_rows(const std::string &file, const std::string &header)
{
	std::vector<std::string> lines = lines_of(file), rows;
	size_t at = 0;
	while (at < lines.size() && lines[at] != header)
		at++;
	EXPECT_LT(at, lines.size()) << file << " has no table headed " << header;
	for (at += 2; at < lines.size() && lines[at].compare(0, 1, "|") == 0; at++)
		rows.push_back(lines[at]);
	return rows;
}

// What each cell of a table row holds, without its backquotes and blanks.
std::vector<std::string> cells(const std::string &row)
{
	std::vector<std::string> cells;
	std::istringstream in(row.substr(1));
	for (std::string cell; std::getline(in, cell, '|');) {
		cell = std::regex_replace(cell, std::regex(R"(^\s+|\s+$|`)"), "");
		cells.push_back(cell);
	}
	return cells;
}

std::string joined(const std::set<std::string> &names)
{
	std::string text;
	for (const std::string &name : names)
		text += " " + name;
	return text.empty() ? " none" : text;
}

// The names each place has that the other has not.
void expect_same(const std::set<std::string> &defined, const std::string &defined_in,
		 const std::set<std::string> &listed, const std::string &listed_in)
{
	std::set<std::string> missing, extra;
	for (const std::string &name : defined)
		if (!listed.count(name))
			missing.insert(name);
	for (const std::string &name : listed)
		if (!defined.count(name))
			extra.insert(name);
	EXPECT_TRUE(missing.empty()) << defined_in << " has, and " << listed_in << " lacks:" << joined(missing);
	EXPECT_TRUE(extra.empty()) << listed_in << " has, and " << defined_in << " lacks:" << joined(extra);
}

const char *const numbers[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
			       "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen"};

std::string in_words(size_t n) { return n < std::size(numbers) ? numbers[n] : std::to_string(n); }

// The release, as project() sets it: 1.0.1 of 1.0.1.0.
std::string release()
{
	std::smatch m;
	const std::string cmake = read_file(source + "/CMakeLists.txt");
	std::regex_search(cmake, m, std::regex(R"(project\(horvit VERSION (\d+\.\d+\.\d+))"));
	return m[1].str();
}

// The Linux builds of packaging/linux-builds, a line each, as its columns.
struct LinuxBuild {
	std::string preset, arch, target, rpm_arch, pacman_arch;
};
std::vector<LinuxBuild> linux_builds()
{
	std::vector<LinuxBuild> builds;
	for (const std::string &line : lines_of("packaging/linux-builds")) {
		std::istringstream fields(line);
		LinuxBuild b;
		if (!line.empty() && line[0] != '#' &&
		    fields >> b.preset >> b.arch >> b.target >> b.rpm_arch >> b.pacman_arch)
			builds.push_back(b);
	}
	return builds;
}

// A file of the project as a reader reads it: its line breaks, and the
// blanks and comment marks that start a line, are one blank.
std::string as_read(const std::string &file)
{
	return std::regex_replace(read_file(source + "/" + file), std::regex(R"(\s*\n\s*(# ?)?|\s+)"), " ");
}

// The README's table of files names each Linux build's package, RPM and
// tarball, at this version, and counts them in words.
TEST(Documents, ReadmeListsEveryLinuxBuild)
{
	std::set<std::string> defined, listed;
	size_t with_rpm = 0;
	for (const LinuxBuild &b : linux_builds()) {
		with_rpm += b.rpm_arch != "-";
		const std::string rpm = b.rpm_arch == "-" ? "none" : "horvit-" + release() + "-1." + b.rpm_arch + ".rpm";
		defined.insert("horvit_" + release() + "_" + b.arch + ".deb " + rpm + " horvit-" + release() + "-linux-" +
			       b.target + ".tar.gz");
	}
	const std::string header = "| processor | Debian package | RPM | tarball |";
	for (const std::string &row : table_rows("README.md", header)) {
		std::vector<std::string> c = cells(row);
		listed.insert(c.size() >= 4 ? c[1] + " " + c[2] + " " + c[3] : row);
	}
	ASSERT_GT(defined.size(), 1u);
	expect_same(defined, "packaging/linux-builds", listed, "README.md's table of files");

	const std::string readme = as_read("README.md");
	for (const std::string &count : {"any of the " + in_words(defined.size()) + " processors below",
					 "on the " + in_words(with_rpm) + " processors of theirs"})
		EXPECT_NE(readme.find(count), std::string::npos)
			<< "README.md does not say \"" << count << "\", as packaging/linux-builds counts them";
}

// The releases of Ubuntu are made for these Debian architectures, of all
// the processors Debian releases.
const std::set<std::string> ubuntu_architectures = {"amd64", "arm64", "armhf", "ppc64el", "riscv64", "s390x"};

// Wherever a document or a test counts the Linux builds, its count is
// packaging/linux-builds'; README.md's list of Ubuntu's processors is those
// of linux-builds that Ubuntu is made for.
TEST(Documents, CountTheLinuxBuildsAsLinuxBuildsDoes)
{
	const std::vector<LinuxBuild> builds = linux_builds();
	ASSERT_GT(builds.size(), 1u);
	size_t with_rpm = 0;
	std::set<std::string> on_ubuntu;
	for (const LinuxBuild &b : builds) {
		with_rpm += b.rpm_arch != "-";
		if (ubuntu_architectures.count(b.arch))
			on_ubuntu.insert(b.arch);
	}
	const std::string packaging = as_read("packaging/README.md");
	for (const std::string &count : {"for the " + in_words(builds.size()) + " Debian architectures",
					 "the " + in_words(with_rpm) + " RPMs"})
		EXPECT_NE(packaging.find(count), std::string::npos)
			<< "packaging/README.md does not say \"" << count << "\", as packaging/linux-builds counts them";

	// The unsigned release: a Debian package and a tarball of each build,
	// the RPMs, SHA256SUMS, and a ZIP and an installer of each Windows build.
	const size_t files = 2 * builds.size() + with_rpm + 1 + 4;
	const std::string signed_release = as_read("tests/signed_release.sh");
	for (const std::string &count :
	     {"The " + std::to_string(files) + " files of an unsigned release",
	      "-eq " + std::to_string(files) + " ] || fail \"the release files",
	      "[ \"$rpms\" -eq " + std::to_string(with_rpm) + " ] && [ \"$(ls rpm/*.rpm | wc -l)\" -eq " +
		      std::to_string(with_rpm) + " ]"})
		EXPECT_NE(signed_release.find(count), std::string::npos)
			<< "tests/signed_release.sh does not say \"" << count << "\", as packaging/linux-builds counts";

	std::smatch m;
	const std::string readme = as_read("README.md");
	ASSERT_TRUE(std::regex_search(readme, m, std::regex(R"(Ubuntu, on those of them it is made for \(([^)]*)\))")))
		<< "README.md lists no processors of Ubuntu's";
	std::set<std::string> listed;
	const std::string list = std::regex_replace(m[1].str(), std::regex(R"(,|\band\b)"), " ");
	std::istringstream words(list);
	for (std::string word; words >> word;)
		listed.insert(word);
	expect_same(on_ubuntu, "packaging/linux-builds, on Ubuntu", listed, "README.md's list of Ubuntu's");
}

// tests/README.md gives the number of generated zones each row tries as
// generated_zone_test.cpp sets them.
TEST(Documents, TestsReadmeCountsTheGeneratedZones)
{
	std::smatch m;
	const std::string test = read_file(source + "/tests/generated_zone_test.cpp");
	ASSERT_TRUE(std::regex_search(test, m, std::regex(R"re(p\.name == "native" \? (\d+) : (\d+);)re")))
		<< "tests/generated_zone_test.cpp's cases_on sets no count";
	const std::string count = m[1].str() + " of them on the native row and " + m[2].str() + " on every other";
	EXPECT_NE(as_read("tests/README.md").find(count), std::string::npos)
		<< "tests/README.md does not say \"" << count << "\", as cases_on does";
}

// COST in tests/CMakeLists.txt is each long test's seconds as
// tests/README.md gives them, in its table of the longest or as "`NAME` (...
// N s", so that a fresh clone's CTest starts them in the order they take.
TEST(Documents, CostIsEachLongTestsSecondsInTheTestsReadme)
{
	const std::string cmake = read_file(source + "/tests/CMakeLists.txt");
	std::map<std::string, std::string> costs;  // a test's name, or a filter's pattern, and its COST
	const std::regex named(R"(set_tests_properties\((\w+) PROPERTIES[^)]*\bCOST (\d+)\b)"),
		filtered(R"(TEST_FILTER "\$\{(\w+)\}"[^)]*\bCOST (\d+)\b)"), any(R"(\bCOST \d+\b)");
	for (auto i = std::sregex_iterator(cmake.begin(), cmake.end(), named); i != std::sregex_iterator(); ++i)
		costs[(*i)[1].str()] = (*i)[2].str();
	for (auto i = std::sregex_iterator(cmake.begin(), cmake.end(), filtered); i != std::sregex_iterator(); ++i) {
		std::smatch pattern;
		ASSERT_TRUE(std::regex_search(cmake, pattern, std::regex("set\\(" + (*i)[1].str() + " \"([^\"]+)\"\\)")))
			<< "tests/CMakeLists.txt sets no " << (*i)[1];
		costs[pattern[1].str()] = (*i)[2].str();
	}
	ASSERT_GT(costs.size(), 5u) << "tests/CMakeLists.txt gives too few tests a COST";
	// A COST this test cannot tie to one test, or a pattern, would go unchecked.
	EXPECT_EQ(static_cast<size_t>(std::distance(std::sregex_iterator(cmake.begin(), cmake.end(), any),
						   std::sregex_iterator())),
		  costs.size())
		<< "tests/CMakeLists.txt gives a COST outside set_tests_properties(NAME PROPERTIES ...) or "
		   "gtest_discover_tests(... TEST_FILTER \"${PATTERN}\" ...)";
	const std::vector<std::string> longest = table_rows("tests/README.md", "| test | seconds |");
	const std::string readme = as_read("tests/README.md");
	for (const auto &[name, cost] : costs) {
		std::string seconds;
		for (const std::string &row : longest) {
			std::vector<std::string> c = cells(row);
			if (c.size() > 1 && fnmatch(name.c_str(), c[0].c_str(), 0) == 0)
				seconds = c[1];
		}
		std::smatch m;
		if (seconds.empty() &&
		    std::regex_search(readme, m, std::regex("`" + name + "` \\([^)]*?\\b(\\d+) s\\b")))
			seconds = m[1].str();
		EXPECT_EQ(cost, seconds) << name << ": COST " << cost << " in tests/CMakeLists.txt, and "
					 << (seconds.empty() ? "no seconds" : seconds + " s") << " in tests/README.md";
	}
}

// CONTRIBUTING.md is the front page: the loop, the map and recipes that
// point to the folders' READMEs, short enough to read at one sitting.
TEST(Documents, ContributingStaysAShortFrontPage)
{
	EXPECT_LT(lines_of("CONTRIBUTING.md").size(), 220u)
		<< "CONTRIBUTING.md has grown: move what a folder owns to its README.md";
}

// CONTRIBUTING.md's table of builds holds every preset that may be built,
// those not hidden in CMakePresets.json.
TEST(Documents, ContributingListsEveryPreset)
{
	const std::string presets = read_file(source + "/CMakePresets.json");
	const size_t from = presets.find("\"configurePresets\""), to = presets.find("\"buildPresets\"");
	ASSERT_LT(from, to);
	const std::string configure = presets.substr(from, to - from);
	std::set<std::string> defined, listed;
	const std::regex name(R"re("name":\s*"([^"]+)")re");
	for (auto it = std::sregex_iterator(configure.begin(), configure.end(), name); it != std::sregex_iterator(); ++it) {
		auto next = std::next(it);
		size_t end = next == std::sregex_iterator() ? configure.size() : static_cast<size_t>(next->position());
		std::string preset = configure.substr(static_cast<size_t>(it->position()), end - static_cast<size_t>(it->position()));
		if (!std::regex_search(preset, std::regex(R"("hidden":\s*true)")))
			defined.insert((*it)[1].str());
	}
	for (const std::string &row : table_rows("CONTRIBUTING.md", "| preset | builds |"))
		listed.insert(cells(row).at(0));
	ASSERT_GT(defined.size(), 1u);
	expect_same(defined, "CMakePresets.json", listed, "CONTRIBUTING.md's table of builds");
}

// CONTRIBUTING.md's loop names every command of the Makefile's front door.
TEST(Documents, ContributingListsEveryMakeCommand)
{
	std::set<std::string> defined, listed;
	for (const std::string &line : lines_of("Makefile")) {
		std::smatch m;
		if (std::regex_match(line, m, std::regex(R"(COMMANDS\s*=\s*(.*))"))) {
			std::istringstream words(m[1].str());
			for (std::string word; words >> word;)
				defined.insert("make " + word);
		}
	}
	for (const std::string &row : table_rows("CONTRIBUTING.md", "| command | what it does | time here |")) {
		const std::string command = cells(row).at(0);
		if (command != "make PRESET")
			listed.insert(command);
	}
	ASSERT_GT(defined.size(), 1u) << "the Makefile names no COMMANDS";
	expect_same(defined, "the Makefile's COMMANDS", listed, "CONTRIBUTING.md's loop");
}

// tests/README.md's table of qemu rows holds each one's processor as
// tests/platform.cpp pins it.
TEST(Documents, TestsReadmeListsEveryQemuRow)
{
	std::set<std::string> defined, listed;
	const std::regex qemu_row(R"(linux_(\w+)_under_qemu)");
	for (const Platform &p : linux_platforms()) {
		std::smatch m;
		if (!std::regex_match(p.name, m, qemu_row))
			continue;
		const std::string arch = p.via.at(0).substr(5, p.via.at(0).size() - 5 - 7);  // qemu-ARCH-static
		defined.insert(m[1].str() + " " + arch + " " + (p.via.size() > 2 ? p.via.at(2) : "(qemu's default)"));
	}
	for (const std::string &row : table_rows("tests/README.md", "| target | qemu | `-cpu` |")) {
		std::vector<std::string> c = cells(row);
		const bool default_cpu = c.size() > 2 && c[2].compare(0, 14, "qemu's default") == 0;
		listed.insert(c.size() > 2 ? c[0] + " " + c[1] + " " + (default_cpu ? "(qemu's default)" : c[2]) : row);
	}
	ASSERT_GT(defined.size(), 1u);
	expect_same(defined, "tests/platform.cpp", listed, "tests/README.md's table of qemu rows");
}

// The documents: every Markdown file of the tree, outside build/ and hidden
// folders, as a path from the top of the project.
std::vector<std::string> documents()
{
	namespace fs = std::filesystem;
	std::vector<std::string> list;
	for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
		const std::string name = it->path().filename().string();
		if (it->is_directory() && (name[0] == '.' || (it.depth() == 0 && name == "build")))
			it.disable_recursion_pending();
		else if (it->is_regular_file() && it->path().extension() == ".md")
			list.push_back(fs::relative(it->path(), source).string());
	}
	std::sort(list.begin(), list.end());
	return list;
}

// The words that stand for a name in a document's paths and test names:
// build/PRESET, fuzz_MODE, Suite.Test/ROW, linux-TARGET, ...
const std::regex placeholder(R"((^|[^A-Za-z])(PRESET|MODE|ROW|ARCH|TARGET|N|NAME|FILE)(?=[^A-Za-z]|$))");

// Every test name a document cites, anywhere in its text, is a test of the
// suite. A test is cited as Suite.Test, or as CTest lists a row's,
// Suite.Test/ROW (these two, with Suite, name the form); Suite.* or Suite\.
// (in a CTest pattern) is any test of the suite, and a row that is a
// placeholder (ROW, linux_TARGET_under_qemu) or * is any row.
TEST(Documents, CiteOnlyTestsOfTheSuite)
{
	std::vector<std::string> names;
	const testing::UnitTest &suite = *testing::UnitTest::GetInstance();
	for (int i = 0; i < suite.total_test_suite_count(); ++i) {
		const testing::TestSuite &s = *suite.GetTestSuite(i);
		for (int j = 0; j < s.total_test_count(); ++j)
			names.push_back(std::string(s.name()) + "." + s.GetTestInfo(j)->name());
	}
	ASSERT_GT(names.size(), 1u);
	const std::regex cited(R"(\b([A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*)(\\?\.)([A-Z][A-Za-z0-9]*|\*)?(/([A-Za-z0-9_*]+))?)");
	size_t citations = 0;
	for (const std::string &document : documents()) {
		const std::string text = read_file(source + "/" + document);
		for (auto it = std::sregex_iterator(text.begin(), text.end(), cited); it != std::sregex_iterator(); ++it) {
			const std::smatch &m = *it;
			if ((!m[3].matched && m[2] == ".") || m[1] == "Suite")
				continue;  // a sentence's end, or the form itself
			const std::string test = m[3].matched && m[3] != "*" ? m[3].str() : "[^/]*";
			std::string row = std::regex_replace(m[5].str(), std::regex(R"(\*)"), "[^/]*");
			row = std::regex_replace(row, placeholder, "$1[A-Za-z0-9_]+");
			const std::regex name(m[1].str() + "\\." + test + (m[5].matched ? "/" + row : "(/.*)?"));
			citations++;
			auto is_cited = [&](const std::string &n) { return std::regex_match(n, name); };
			if (std::none_of(names.begin(), names.end(), is_cited))
				ADD_FAILURE() << document << " cites " << m[0] << ", and the suite has no such test";
		}
	}
	EXPECT_GT(citations, 0u);
}

// Whether the path `parts[at...]` leads from the folder `from` to a file or
// folder of the tree: * matches any name, and a placeholder any name in a
// folder that exists, which may be made later. A path that ends in a slash
// names a folder.
bool leads_somewhere(const std::filesystem::path &from, const std::vector<std::string> &parts, size_t at)
{
	namespace fs = std::filesystem;
	if (at == parts.size())
		return fs::exists(from);
	if (parts[at].empty())  // after the last slash
		return fs::is_directory(from);
	if (std::regex_search(parts[at], placeholder))
		return fs::is_directory(from);
	if (parts[at].find('*') == std::string::npos)
		return leads_somewhere(from / parts[at], parts, at + 1);
	if (fs::is_directory(from))
		for (const fs::directory_entry &entry : fs::directory_iterator(from))
			if (fnmatch(parts[at].c_str(), entry.path().filename().c_str(), 0) == 0 &&
			    leads_somewhere(entry.path(), parts, at + 1))
				return true;
	return false;
}

// `path` with each {a,b} written out each way.
std::vector<std::string> expanded(const std::string &path)
{
	std::smatch m;
	if (!std::regex_search(path, m, std::regex(R"(\{([^{}]*)\})")))
		return {path};
	std::vector<std::string> paths;
	std::istringstream choices(m[1].str());
	for (std::string choice; std::getline(choices, choice, ',');)
		for (const std::string &p : expanded(m.prefix().str() + choice + m.suffix().str()))
			paths.push_back(p);
	return paths;
}

// Every path a document cites, in its code spans and its links, exists in
// the tree, from the top of the project or from the document's own folder.
// A code span cites a path when it is one word of path characters that has
// a slash and begins with a file or folder of one of those two places, or
// has no slash and ends like a source file (.cpp, .h, .sh, .md, ...). So
// exempt are the build's outputs (build/...), system paths (/...), paths
// from wherever a command runs (./horvit) and names of other trees: a zone
// (Asia/Kathmandu), a path inside a package (usr/bin/horvit). {a,b} stands
// for a and b, * for any name, and a placeholder (PRESET, MODE, ...) for a
// name, perhaps yet to be made, in a folder that exists.
TEST(Documents, CiteOnlyPathsOfTheTree)
{
	namespace fs = std::filesystem;
	const std::regex fenced("```[^`]*```"), span("`([^`]+)`"), link(R"(\]\(([^)\s#]+)(#[^)\s]*)?\))");
	const std::regex path_word(R"([A-Za-z0-9_.][A-Za-z0-9_.*{},/-]*)");
	const std::regex source_file(R"(.*\.(cpp|h|c|S|sh|md|txt|json|cmake|ld|in|wxs|toml|gp|svg))");
	const fs::path top = source;
	size_t citations = 0;
	for (const std::string &document : documents()) {
		const fs::path folder = (top / document).parent_path();
		const std::string text = std::regex_replace(read_file(source + "/" + document), fenced, "");
		std::vector<std::string> cited;
		for (auto it = std::sregex_iterator(text.begin(), text.end(), span); it != std::sregex_iterator(); ++it) {
			const std::string word = (*it)[1], first = word.substr(0, word.find('/'));
			if (!std::regex_match(word, path_word) || first == "build" || first == "." || first == "..")
				continue;
			if (word.find('/') == std::string::npos ? std::regex_match(word, source_file)
								: fs::exists(top / first) || fs::exists(folder / first))
				cited.push_back(word);
		}
		for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it)
			if ((*it)[1].str().find(':') == std::string::npos)
				cited.push_back((*it)[1]);
		for (const std::string &path : cited)
			for (const std::string &one : expanded(path)) {
				std::vector<std::string> parts;
				std::istringstream in(one + (one.back() == '/' ? "/" : ""));
				for (std::string part; std::getline(in, part, '/');)
					parts.push_back(part);
				citations++;
				if (!leads_somewhere(top, parts, 0) && !leads_somewhere(folder, parts, 0))
					ADD_FAILURE() << document << " cites " << one
						      << ", which is not in the tree (looked for from the top folder"
						      << (folder == top ? "" : " and from " + fs::relative(folder, top).string() + "/")
						      << ")";
			}
	}
	EXPECT_GT(citations, 0u);
}

}  // namespace
