#pragma once

#include "Protocol/ModernPolicy.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quilox {
namespace messages {
class ModernPolicy;
}

// Splits the comma lists of a modern policy (source and destination tunnel values,
// source and destination ports) into one policy per combination, before the policies
// go to the tunnel service.
class ModernPolicySplitter {
public:
    // Tunnel type under which an empty tunnel value still stands for "any address".
    static constexpr std::uint8_t ANY_ADDRESS = 4;
    // By default one received policy never yields more records than this; the four
    // 150-byte lists could otherwise ask for tens of millions.
    static constexpr std::size_t MAX_COMBINATIONS = 65536;

    // Drops one comma when it is the last character.
    static std::string removeLastComma(std::string text);
    // Items between commas, a run of commas counting as one separator; an empty text
    // gives one empty item.
    static std::vector<std::string> splitList(const std::string& text);

    // The number of records extractPolicy makes of the policy.
    static unsigned long long recordCount(const ModernPolicy& policy);
    // Source tunnel values outermost, then destination tunnel values, source ports,
    // destination ports. Empty tunnel values are passed over unless their type is 4;
    // policy types 1 and 2 take only the first source and first destination port.
    // Throws std::length_error when the policy would yield more than limit records.
    static std::vector<ModernPolicy> extractPolicy(const ModernPolicy& policy,
                                                   std::size_t limit = MAX_COMBINATIONS);
    static ModernPolicy insertNewPolicy(ModernPolicy policy, const std::string& sourceValue,
                                        const std::string& destinationValue, const std::string& sourcePort,
                                        const std::string& destinationPort);

    // Message to record, split, and every record back to a message.
    static std::vector<messages::ModernPolicy> split(const messages::ModernPolicy& policy);
};

}  // namespace quilox
