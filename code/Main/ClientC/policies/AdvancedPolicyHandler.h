#pragma once

#include <cstdint>

#include "framing/Message.h"
#include "policies/Policies.h"

namespace quilox
{
// The advanced policies message: its policies replace the kept ones.
class AdvancedPolicyHandler
{
public:
    virtual ~AdvancedPolicyHandler() = default;

    // count: the number of policies the message holds.
    void append(const Message& message, Policies& policies, bool mustRestart, std::uint32_t& count) const;
};
} // namespace quilox
