#include "ArgParser.h"

#include <stdexcept>

namespace credwright {

namespace detail {
bool parseLeadingInteger(const std::string& text, long long* value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) {
        return false;
    }
    *value = parsed;
    return true;
}
}  // namespace detail

void ArgParser::addCommand(const Command& command, const Options& options) {
    if (allCommands_.count(command) != 0) {
        throw std::runtime_error("Failed to add command '" + command + "'. its already exists.");
    }
    allCommands_.emplace(command, options);
}

void ArgParser::parse(int argc, const char* const* argv) {
    parseCommand(argc, argv);
    parseOptions(argc, argv);
}

void ArgParser::parseCommand(int argc, const char* const* argv) {
    if (argc < 2) {
        throw std::runtime_error("Invalid argument num.");
    }
    const std::string command = argv[1];
    if (allCommands_.count(command) == 0) {
        throw std::runtime_error("Unknown command '" + command + "'.");
    }
    parsedCommand_ = command;
}

bool ArgParser::matchesOptionPattern(const std::string& text) {
    return text.size() >= 3 && text.compare(0, 2, "--") == 0 && text[2] != '-' &&
           text.find_first_of("\r\n", 3) == std::string::npos;
}

bool ArgParser::isValidOption(const std::string& text, const Options& options) {
    return matchesOptionPattern(text) && options.count(text.substr(2)) != 0;
}

void ArgParser::parseOptions(int argc, const char* const* argv) {
    parsedOptions_.clear();
    const Options& options = allCommands_.at(parsedCommand_);
    if (options.empty() && argc > FIRST_OPTION_ARGUMENT_INDEX) {
        throw std::runtime_error("Unknown option '" + std::string(argv[FIRST_OPTION_ARGUMENT_INDEX]) + "'.");
    }
    int index = FIRST_OPTION_ARGUMENT_INDEX;
    while (index < argc) {
        const std::string argument = argv[index];
        if (!isValidOption(argument, options)) {
            throw std::runtime_error("Invalid option '" + argument + "'.");
        }
        const std::string name = argument.substr(2);
        if (parsedOptions_.count(name) != 0) {
            throw std::runtime_error("Duplicate option '" + name + "'.");
        }
        std::string value;
        ++index;
        if (index < argc && !isValidOption(argv[index], options)) {
            value = argv[index];
            ++index;
        }
        parsedOptions_[name] = value;
    }
    for (const auto& [name, properties] : options) {
        const auto given = parsedOptions_.find(name);
        if (given != parsedOptions_.end()) {
            if (properties.mustHaveValue && given->second.empty()) {
                throw std::runtime_error("Option '--" + name + "' must have value.");
            }
        } else if (!properties.isOptional) {
            throw std::runtime_error("Option '--" + name + "' is not optional.");
        }
    }
}

void ArgParser::showHelp(std::ostream& out) const {
    for (const auto& [command, options] : allCommands_) {
        out << "[" << command << "]   ";
        if (options.empty()) {
            out << "\n";
            continue;
        }
        const std::string indent(command.size() + 5, ' ');
        std::size_t position = 0;
        for (const auto& [name, properties] : options) {
            ++position;
            out << (properties.isOptional ? " [" : " <") << "--" << name << (properties.isOptional ? "]" : ">");
            if (position == options.size()) {
                out << "\n";
            } else if (position % 3 == 0) {
                out << "\n" << indent;
            }
        }
    }
}

}  // namespace credwright
