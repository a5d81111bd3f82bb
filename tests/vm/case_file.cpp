#include "case_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

void put(std::string &to, const std::string &field)
{
	to += std::to_string(field.size()) + ":" + field + "\n";
}

void put(std::string &to, long long number) { put(to, std::to_string(number)); }

struct Fields {
	const std::string &text;
	size_t at = 0;

	bool more() const { return at < text.size(); }

	// Throws when the text ends inside the field.
	std::string next()
	{
		size_t colon = text.find(':', at);
		if (colon == std::string::npos)
			throw std::out_of_range("record cut short");
		size_t length = std::stoul(text.substr(at, colon - at));
		if (colon + 1 + length >= text.size() || text[colon + 1 + length] != '\n')
			throw std::out_of_range("record cut short");
		std::string field = text.substr(colon + 1, length);
		at = colon + 2 + length;
		return field;
	}
	long long number() { return std::stoll(next()); }
};

template <typename Record, typename Read>
std::vector<Record> records_in(const std::string &text, Read read)
{
	std::vector<Record> records;
	Fields fields{text};
	try {
		while (fields.more())
			records.push_back(read(fields));
	} catch (const std::out_of_range &) {
	}
	return records;
}

}  // namespace

std::string serialize(const Launch &launch)
{
	std::string s;
	put(s, static_cast<long long>(launch.argv.size()));
	for (const auto &arg : launch.argv)
		put(s, arg);
	put(s, static_cast<long long>(launch.env.size()));
	for (const auto &[name, value] : launch.env) {
		put(s, name);
		put(s, value ? 1 : 0);
		put(s, value.value_or(""));
	}
	put(s, static_cast<long long>(launch.stdin_as));
	put(s, static_cast<long long>(launch.stdout_as));
	put(s, launch.cwd);
	put(s, static_cast<long long>(launch.files.size()));
	for (const auto &[path, content] : launch.files) {
		put(s, path);
		put(s, content);
	}
	put(s, launch.limit_seconds);
	return s;
}

std::string serialize(const Outcome &outcome)
{
	std::string s;
	put(s, outcome.out);
	put(s, outcome.err);
	put(s, outcome.exit_status);
	put(s, outcome.signal);
	put(s, outcome.killed_at_limit ? 1 : 0);
	for (const timespec &t : {outcome.before, outcome.after}) {
		put(s, static_cast<long long>(t.tv_sec));
		put(s, static_cast<long long>(t.tv_nsec));
	}
	return s;
}

std::vector<Launch> launches_in(const std::string &text)
{
	return records_in<Launch>(text, [](Fields &f) {
		Launch l;
		for (long long n = f.number(); n > 0; --n)
			l.argv.push_back(f.next());
		for (long long n = f.number(); n > 0; --n) {
			std::string name = f.next();
			bool set = f.number() != 0;
			std::string value = f.next();
			l.env.push_back({name, set ? std::optional<std::string>(value) : std::nullopt});
		}
		l.stdin_as = static_cast<Input>(f.number());
		l.stdout_as = static_cast<Output>(f.number());
		l.cwd = f.next();
		for (long long n = f.number(); n > 0; --n) {
			std::string path = f.next();
			l.files.push_back({path, f.next()});
		}
		l.limit_seconds = static_cast<int>(f.number());
		return l;
	});
}

std::vector<Outcome> outcomes_in(const std::string &text)
{
	return records_in<Outcome>(text, [](Fields &f) {
		Outcome o;
		o.out = f.next();
		o.err = f.next();
		o.exit_status = static_cast<int>(f.number());
		o.signal = static_cast<int>(f.number());
		o.killed_at_limit = f.number() != 0;
		for (timespec *t : {&o.before, &o.after}) {
			t->tv_sec = static_cast<time_t>(f.number());
			t->tv_nsec = static_cast<long>(f.number());
		}
		return o;
	});
}

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

void write_file(const std::string &path, const std::string &text)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << text;
	if (!out.flush())
		throw std::runtime_error("cannot write " + path);
}
