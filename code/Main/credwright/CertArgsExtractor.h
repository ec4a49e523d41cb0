#pragma once

#include "ArgParser.h"
#include "CertArgs.h"

namespace credwright {

class CertArgsExtractor {
public:
    static constexpr long MIN_DAYS = 1;
    static constexpr long MAX_DAYS = 36500;
    static constexpr unsigned int MAX_CREDENTIALS = 1000;

    // Turns the options of "generate" into generation arguments; refuses day counts
    // outside MIN_DAYS..MAX_DAYS and more than MAX_CREDENTIALS leaves.
    static Args extract(const ArgParser& parser);

private:
    static std::vector<std::string> splitJoinedArg(const ArgParser& parser, unsigned int count, const Option& option,
                                                   const std::string& defaultPrefix);
};

}  // namespace credwright
