/*
 * Reads the KEY=VALUE arguments of the test drivers into a map and looks values up in it, as text
 * or as a number, with a fallback for a missing key.
 */
#pragma once

#include <map>
#include <stdexcept>
#include <string>

namespace quilox
{
namespace test
{
// KEY=VALUE arguments of the test drivers, from argv[first] on.
inline std::map<std::string, std::string> parseArguments(int argc, char** argv, int first = 1)
{
    std::map<std::string, std::string> values;
    for (int i = first; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const auto at = argument.find('=');
        if (at == std::string::npos)
            throw std::invalid_argument("not KEY=VALUE: " + argument);
        // Split at the first '=', so "a=b=c" gives key "a" and value "b=c"; a repeated key keeps
        // its last value.
        values[argument.substr(0, at)] = argument.substr(at + 1);
    }
    return values;
}

inline std::string value(const std::map<std::string, std::string>& values, const std::string& key,
                         const std::string& fallback)
{
    const auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

inline long number(const std::map<std::string, std::string>& values, const std::string& key, long fallback)
{
    // The fallback passes through text as well. A value that does not start with a number throws.
    return std::stol(value(values, key, std::to_string(fallback)));
}
} // namespace test
} // namespace quilox
