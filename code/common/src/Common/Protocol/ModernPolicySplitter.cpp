/*
 * Expands a policy whose tunnel values and ports are comma lists into the cross product of those
 * lists. The message is first turned into a record, the four lists are cut out of its text fields,
 * and the number of combinations is checked before any record is made. Each combination is a copy
 * of the whole policy with the four lists replaced by single values, so the copies share id, keys
 * and all other settings. Because the lists are read from the record, text beyond 150 bytes is
 * already gone when they are split.
 */
#include "Protocol/ModernPolicySplitter.h"

#include "Protocol/ModernPolicyAdapter.h"

#include "messages.pb.h"

#include <stdexcept>

namespace quilox {
namespace {

// May return an empty list, and then the policy yields no records at all. An empty field gives one
// empty item, which is kept for ANY_ADDRESS and dropped for other types.
std::vector<std::string> tunnelValues(const char (&field)[ModernPolicy::VALUE_SIZE], std::uint8_t type) {
    std::vector<std::string> values;
    for (std::string& item : ModernPolicySplitter::splitList(ModernPolicySplitter::removeLastComma(
             ModernPolicy::text(field)))) {
        if (!item.empty() || type == ModernPolicySplitter::ANY_ADDRESS) {
            values.push_back(std::move(item));
        }
    }
    return values;
}

// Unlike tunnel values, empty ports are kept, so this list has at least one item and an empty port
// field still yields records.
std::vector<std::string> portValues(const char (&field)[ModernPolicy::VALUE_SIZE], bool firstOnly) {
    std::vector<std::string> values =
        ModernPolicySplitter::splitList(ModernPolicySplitter::removeLastComma(ModernPolicy::text(field)));
    if (firstOnly) {
        // splitList returns at least one item, so this can only shrink the list: "80,443" becomes
        // "80".
        values.resize(1);
    }
    return values;
}

}  // namespace

std::string ModernPolicySplitter::removeLastComma(std::string text) {
    if (!text.empty() && text.back() == ',') {
        text.pop_back();
    }
    return text;
}

// "a,,b" gives "a" and "b", while ",a" gives an empty item and "a". A comma left at the end adds
// an empty last item, which is why callers run removeLastComma first; that drops one comma, so
// "a,," still ends in an empty item.
std::vector<std::string> ModernPolicySplitter::splitList(const std::string& text) {
    std::vector<std::string> items;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ',') {
            current += text[i];
            continue;
        }
        items.push_back(std::move(current));
        // A moved-from string has unspecified contents, so it is emptied before reuse.
        current.clear();
        while (i + 1 < text.size() && text[i + 1] == ',') {
            ++i;
        }
    }
    items.push_back(std::move(current));
    return items;
}

ModernPolicy ModernPolicySplitter::insertNewPolicy(ModernPolicy policy, const std::string& sourceValue,
                                                   const std::string& destinationValue, const std::string& sourcePort,
                                                   const std::string& destinationPort) {
    // setText zeroes the rest of the field, so nothing of the original list remains behind the
    // single value.
    ModernPolicy::setText(policy.source_tunnel_value, sourceValue);
    ModernPolicy::setText(policy.destination_tunnel_value, destinationValue);
    ModernPolicy::setText(policy.source_port, sourcePort);
    ModernPolicy::setText(policy.destination_port, destinationPort);
    return policy;
}

namespace {

struct Lists {
    std::vector<std::string> sources, destinations, sourcePorts, destinationPorts;

    explicit Lists(const ModernPolicy& policy) {
        const bool firstPortsOnly = policy.policy_type == 1 || policy.policy_type == 2;
        sources = tunnelValues(policy.source_tunnel_value, policy.source_tunnel_type);
        destinations = tunnelValues(policy.destination_tunnel_value, policy.destination_tunnel_type);
        sourcePorts = portValues(policy.source_port, firstPortsOnly);
        destinationPorts = portValues(policy.destination_port, firstPortsOnly);
    }

    // Each factor is at most 76, so the product fits in 64 bits.
    unsigned long long combinations() const {
        // 2 sources, 3 destinations, 2 source ports and 1 destination port make 12; one empty list
        // makes the product 0.
        return static_cast<unsigned long long>(sources.size()) * destinations.size() * sourcePorts.size() *
               destinationPorts.size();
    }
};

}  // namespace

unsigned long long ModernPolicySplitter::recordCount(const ModernPolicy& policy) {
    return Lists(policy).combinations();
}

std::vector<ModernPolicy> ModernPolicySplitter::extractPolicy(const ModernPolicy& policy, std::size_t limit) {
    const Lists lists(policy);
    const auto& sources = lists.sources;
    const auto& destinations = lists.destinations;
    const auto& sourcePorts = lists.sourcePorts;
    const auto& destinationPorts = lists.destinationPorts;
    const unsigned long long combinations = lists.combinations();
    // Tested before the reserve below, so an oversized policy costs no memory for records.
    if (combinations > limit) {
        throw std::length_error("Modern policy [" + std::to_string(policy.policy_id) + "] splits into " +
                                std::to_string(combinations) + " policies, more than " +
                                std::to_string(limit) + ".");
    }

    std::vector<ModernPolicy> records;
    // Room for the exact count keeps push_back from reallocating, which would leave key bytes
    // behind in freed memory.
    records.reserve(static_cast<std::size_t>(combinations));
    for (const auto& source : sources) {
        for (const auto& destination : destinations) {
            for (const auto& sourcePort : sourcePorts) {
                for (const auto& destinationPort : destinationPorts) {
                    records.push_back(insertNewPolicy(policy, source, destination, sourcePort, destinationPort));
                }
            }
        }
    }
    return records;
}

std::vector<messages::ModernPolicy> ModernPolicySplitter::split(const messages::ModernPolicy& policy) {
    // The records hold the keys: wiped on every way out.
    struct Wiped {
        ModernPolicy record;
        std::vector<ModernPolicy> records;
        ~Wiped() {
            record.wipeKeys();
            for (ModernPolicy& r : records) {
                r.wipeKeys();
            }
        }
    } held{ModernPolicyAdapter::toModernPolicy(policy), {}};
    // The returned vector is moved in, so the destructor wipes these very records. The record is
    // already held here, so its keys are wiped even when extractPolicy throws.
    held.records = extractPolicy(held.record);
    std::vector<messages::ModernPolicy> out(held.records.size());
    for (std::size_t i = 0; i < held.records.size(); ++i) {
        ModernPolicyAdapter::toModernPolicyMessage(held.records[i], &out[i]);
    }
    return out;
}

}  // namespace quilox
