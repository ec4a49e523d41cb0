#pragma once

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace credwright {

using Command = std::string;
using Option = std::string;

struct OptionProperties {
    bool isOptional;
    bool mustHaveValue;
};

using Options = std::map<Option, OptionProperties>;
using ParsedOptions = std::unordered_map<Option, std::string>;

// Commands with "--" options: argv[1] is the command, then options each with at
// most one value.
class ArgParser {
public:
    static constexpr const char* VALID_OPTION_PATTERN = "^--[^-].*$";
    static constexpr int FIRST_OPTION_ARGUMENT_INDEX = 2;

    // Whether the text matches VALID_OPTION_PATTERN: "--", one character other than '-', then
    // characters other than CR and LF (ECMAScript's '.'). Matched by hand: std::regex recurses
    // once per character and overflows the stack on an argument of some thousand characters.
    static bool matchesOptionPattern(const std::string& text);

    void addCommand(const Command& command, const Options& options);
    void parse(int argc, const char* const* argv);
    const Command& getCommand() const { return parsedCommand_; }
    bool contains(const Option& option) const { return parsedOptions_.count(option) != 0; }
    void showHelp(std::ostream& out = std::cout) const;

    // The option's value as T (int, long, unsigned int or text); the default when the
    // option is absent or its value does not start with a number in T's range.
    template <typename T>
    T extractOptionValue(const Option& option, const T& defaultValue) const;

private:
    void parseCommand(int argc, const char* const* argv);
    void parseOptions(int argc, const char* const* argv);
    static bool isValidOption(const std::string& text, const Options& options);

    std::map<Command, Options> allCommands_;
    Command parsedCommand_;
    ParsedOptions parsedOptions_;
};

namespace detail {
// Base-10 leading number: leading white space and a sign allowed, rest ignored.
bool parseLeadingInteger(const std::string& text, long long* value);
}  // namespace detail

template <typename T>
T ArgParser::extractOptionValue(const Option& option, const T& defaultValue) const {
    const auto found = parsedOptions_.find(option);
    if (found == parsedOptions_.end()) {
        return defaultValue;
    }
    if constexpr (std::is_same_v<T, std::string>) {
        return found->second;
    } else {
        static_assert(std::is_integral_v<T>, "int, long or unsigned int");
        long long value = 0;
        if (!detail::parseLeadingInteger(found->second, &value)) {
            return defaultValue;
        }
        if (value < static_cast<long long>(std::numeric_limits<T>::min()) ||
            (value > 0 && static_cast<unsigned long long>(value) >
                              static_cast<unsigned long long>(std::numeric_limits<T>::max()))) {
            return defaultValue;
        }
        return static_cast<T>(value);
    }
}

}  // namespace credwright
