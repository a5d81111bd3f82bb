// The tests through local_time_at: their fixtures, and every Linux platform for each.
#include "local_time_at_test.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <random>
#include <sstream>

#include "behaviour_table.h"
#include "time_of_day.h"

std::vector<Outcome> LocalTimeAt::convert(const std::vector<AtInstant> &cases) const
{
	const Platform &p = GetParam();
	std::vector<Launch> launches;
	for (const AtInstant &c : cases) {
		Launch l = p.launch(p.beside("local_time_at"), {c.instant});
		l.env.insert(l.env.end(), c.env.begin(), c.env.end());
		launches.push_back(c.expects_utc ? with_system_zone(l) : l);
	}
	return p.run_all(launches);
}

void LocalTimeAt::expect_offsets(const std::vector<Offset> &cases) const
{
	std::vector<AtInstant> launches;
	for (const Offset &c : cases)
		launches.push_back({c.env, instant_text({c.seconds, 0}), c.offset == 0});
	std::vector<Outcome> outcomes = convert(launches);
	for (size_t i = 0; i < cases.size(); ++i) {
		std::string env;
		for (const auto &[name, value] : cases[i].env)
			env += name + "=" + value.value_or("(unset)").substr(0, 80) + " ";
		SCOPED_TRACE(env + "at " + launches[i].instant);
		timespec local{cases[i].seconds + cases[i].offset, 0};
		EXPECT_EQ(outcomes[i].exit_status, 0) << outcomes[i].err;
		EXPECT_EQ(outcomes[i].out, local_time_line(glibc_local_time(local, "UTC")));
	}
}

std::vector<timespec> random_instants(size_t count, time_t from, time_t to)
{
	std::mt19937_64 random(2026);
	std::uniform_int_distribution<time_t> seconds(from, to);
	std::uniform_int_distribution<long> nanoseconds(0, 999999999);
	std::vector<timespec> instants;
	for (size_t i = 0; i < count; i++)
		instants.push_back({seconds(random), nanoseconds(random)});
	return instants;
}

std::vector<Outcome> run_side_by_side(const Platform &p, const std::vector<Launch> &launches)
{
	// The processors this process may run on, which may be fewer than the
	// machine's (taskset, a container's share).
	cpu_set_t processors;
	const int available = sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : 1;
	const size_t parts = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(available), launches.size()));
	std::vector<std::future<std::vector<Outcome>>> running;
	for (size_t part = 0; part < parts; part++) {
		std::vector<Launch> share(launches.begin() + static_cast<ptrdiff_t>(launches.size() * part / parts),
					  launches.begin() + static_cast<ptrdiff_t>(launches.size() * (part + 1) / parts));
		running.push_back(std::async(std::launch::async, p.run_all, std::move(share)));
	}
	std::vector<Outcome> outcomes;
	for (auto &part : running) {
		std::vector<Outcome> done = part.get();
		outcomes.insert(outcomes.end(), done.begin(), done.end());
	}
	return outcomes;
}

void ZoneReader::expect_glibc_agrees(const std::vector<Conversion> &conversions) const
{
	const Platform &p = GetParam();
	std::vector<Launch> launches;
	for (const Conversion &c : conversions) {
		std::vector<std::string> args;
		for (const timespec &t : c.instants)
			args.push_back(instant_text(t));
		Launch l = p.launch(p.beside("local_time_at"), args);
		l.env.push_back({"TZ", c.tz});
		launches.push_back(l);
	}
	std::vector<Outcome> outcomes = p.run_all(launches);
	size_t differing = 0;
	for (size_t i = 0; i < conversions.size(); i++) {
		const Conversion &c = conversions[i];
		const Outcome &o = outcomes.at(i);
		EXPECT_EQ(o.exit_status, 0) << "TZ=" << c.tz << ": " << o.err;
		std::istringstream lines(o.out);
		std::vector<SYSTEMTIME> expected = glibc_local_times(c.instants, c.tz);
		int shown = 0;
		for (size_t j = 0; j < expected.size(); j++) {
			std::string line;
			std::getline(lines, line);
			if (line + "\n" == local_time_line(expected[j]))
				continue;
			differing++;
			if (shown++ < 3)
				ADD_FAILURE() << "TZ=" << c.tz << " at " << c.instants[j].tv_sec << ": glibc "
					      << local_time_line(expected[j]) << "  local_time_at " << line;
		}
	}
	EXPECT_EQ(differing, 0u);
}

// Runs the launches of the row's local_time_at that differ from the row's
// own only in TZ in one process of local_time_in_many_zones, built beside
// it, in their order, and every other launch as it stands: a process under
// qemu or the sanitizers costs far more to start than its conversions. Each
// launch's outcome is its part of the output. Where the process stopped,
// the launch it was converting has its status and what it said, and a new
// process goes on from the next one. The whole process has the time limit
// of one launch, which its zones take a small part of.
static Runner in_one_process(const Platform &p)
{
	const Launch one_zone = p.launch(p.beside("local_time_at"));
	// A launch of the row's local_time_at, started as the row starts it,
	// with nothing else of its own but TZ and instants of one word each
	// (the list gives them a space between).
	auto packs = [=](const Launch &l) {
		const Launch plain;
		if (l.argv.size() < one_zone.argv.size() ||
		    !std::equal(one_zone.argv.begin(), one_zone.argv.end(), l.argv.begin()))
			return false;
		auto one_word = [](const std::string &a) { return !a.empty() && a.find_first_of(" \t\n") == std::string::npos; };
		if (!std::all_of(l.argv.begin() + static_cast<ptrdiff_t>(one_zone.argv.size()), l.argv.end(), one_word))
			return false;
		const bool only_tz = l.env.size() == p.env.size() + 1 &&
				     std::equal(p.env.begin(), p.env.end(), l.env.begin()) && l.env.back().first == "TZ" &&
				     l.env.back().second && l.env.back().second->find_first_of("\t\n") == std::string::npos;
		return only_tz && l.files.empty() && l.cwd.empty() && l.stdin_as == plain.stdin_as &&
		       l.stdout_as == plain.stdout_as && l.limit_seconds == plain.limit_seconds;
	};
	return [=](const std::vector<Launch> &launches) {
		static std::atomic<int> lists{0};
		std::vector<Outcome> outcomes(launches.size());
		std::vector<size_t> packed;
		for (size_t i = 0; i < launches.size(); i++)
			if (packs(launches[i]))
				packed.push_back(i);
			else
				outcomes[i] = run(launches[i]);
		for (size_t next = 0; next < packed.size();) {
			const std::string list = p.scratch + "/conversions." + std::to_string(getpid()) + "." +
						 std::to_string(++lists);
			std::string conversions;
			for (size_t k = next; k < packed.size(); k++) {
				const Launch &l = launches[packed[k]];
				conversions += *l.env.back().second + "\t";
				for (size_t a = one_zone.argv.size(); a < l.argv.size(); a++)
					conversions += l.argv[a] + " ";
				conversions += "\n";
			}
			Launch all = p.launch(p.beside("local_time_in_many_zones"), {list});
			all.files = {{list, conversions}};
			const Outcome whole = run(all);
			std::filesystem::remove(list);
			const bool stopped = whole.exit_status != 0 || whole.signal != 0 || whole.killed_at_limit;
			std::istringstream lines(whole.out);
			bool whole_zone = true;
			for (; next < packed.size() && whole_zone; next++) {
				Outcome &o = outcomes[packed[next]];
				std::string line;
				while ((whole_zone = static_cast<bool>(std::getline(lines, line))) && !line.empty())
					o.out += line + "\n";
				o.exit_status = 0;
				// The zone the process stopped in; or the last, when it
				// stopped after every zone (a report at its exit).
				if (!whole_zone || (stopped && next + 1 == packed.size())) {
					o.exit_status = whole.exit_status == 0 ? 1 : whole.exit_status;
					o.signal = whole.signal;
					o.killed_at_limit = whole.killed_at_limit;
					o.err = whole.err;
				}
			}
		}
		return outcomes;
	};
}

// Every Linux build, and one more row: this machine's local_time_at under
// the address and undefined-behaviour sanitizers (the fuzz preset's), where
// a write past a buffer or an overflow that still prints the right time
// stops the run and fails the case. The native row starts a process for
// each zone, as the program starts, its zone read once; the others convert
// the zones that differ only in TZ in one process.
static std::vector<Platform> zone_reader_platforms()
{
	std::vector<Platform> list = linux_platforms();
	const std::string name = "native_with_sanitizers", folder = std::string(BUILD_DIR) + "/fuzz/";
	list.push_back({name, {}, folder + "local_time_at",
			{{"ASAN_OPTIONS", "halt_on_error=1"}, {"UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1"}},
			false, std::string(SCRATCH_DIR) + "/" + name, nullptr});
	for (Platform &p : list)
		if (p.name != "native")
			p.run_all = in_one_process(p);
	return list;
}

INSTANTIATE_TEST_SUITE_P(, LocalTimeAt, testing::ValuesIn(zone_reader_platforms()),
			 [](const auto &info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(, ZoneReader, testing::ValuesIn(zone_reader_platforms()),
			 [](const auto &info) { return info.param.name; });
