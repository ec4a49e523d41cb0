#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "login/ConnectionUser.h"
#include "framing/Message.h"
#include "policies/Policies.h"
#include "Protocol/ModernPolicy.h"

namespace quilox
{
class ConfigFile;

// Bounds on the records the modern policies of one login split into.
struct PolicyLimits
{
    // Records one modern policy may split into; a policy beyond it is refused.
    std::size_t maxRecordsPerModernPolicy = 65536;
    // Records all the modern policies of one login may split into together; a policy that would
    // pass it is refused.
    std::size_t maxRecordsPerLogin = 131072;

    // Section "Policies", keys "MaxRecordsPerModernPolicy" and "MaxRecordsPerLogin" (0 or
    // unreadable: the default).
    static PolicyLimits fromConfig(const ConfigFile& config);
};

// The modern policies message: each policy split into one record per combination of its lists,
// within the bounds, and appended to the kept ones. A refused policy is logged and skipped.
class ModernPolicyHandler
{
public:
    ModernPolicyHandler(std::shared_ptr<const ConnectionUser> user, std::uint8_t zone,
                        PolicyLimits limits = PolicyLimits());

    // count: the number of policies the message holds.
    void append(const Message& message, Policies& policies, bool mustRestart, std::uint32_t& count);
    // Adds the policy's records; raises std::length_error, adding nothing, when a bound refuses it.
    void extractPolicy(const ModernPolicy& policy);

    // Records handed to the policies in this login.
    std::size_t loginRecords() const { return mLoginRecords; }

private:
    void wipeRecords();

    const std::shared_ptr<const ConnectionUser> mUser;
    const std::uint8_t mZone;
    const PolicyLimits mLimits;
    std::vector<ModernPolicy> mRecords;
    std::size_t mLoginRecords = 0;
};
} // namespace quilox
