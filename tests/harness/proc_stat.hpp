// The fields of a line of Linux's /proc/PID/stat, which the harness reads
// of a running program: natively, or from under wine.

#pragma once

#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace harness {

// Field n of the line, counted from 1, is fields[n - 3]: from the state on,
// past the name in parentheses, which may hold anything, a ')' too.  None
// if the line is no such line.
inline std::vector<std::string> statFields(const std::string &line)
{
	std::vector<std::string> fields;
	std::size_t name = line.rfind(')');
	if (name == std::string::npos)
		return fields;
	std::istringstream words(line.substr(name + 1));
	for (std::string word; words >> word;)
		fields.push_back(word);
	return fields;
}

// The processor time in the line, user and system (fields 14 and 15), in
// clock ticks.
inline std::optional<long long> statTicks(const std::string &line)
{
	std::vector<std::string> fields = statFields(line);
	if (fields.size() < 13)
		return std::nullopt;
	try {
		return std::stoll(fields[11]) + std::stoll(fields[12]);
	} catch (const std::exception &) {
		return std::nullopt;
	}
}

} // namespace harness
