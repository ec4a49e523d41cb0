#pragma once

#include <cstdint>
#include <string>

namespace quilox
{
// The agent's result of one check rule, its texts without control characters.
struct HealthCheckRuleApplyResponse
{
    std::uint32_t id = 0;
    bool executedSuccessfully = false;
    bool matched = false;
    bool supported = false;
    std::string serverMessage;
    std::string category;
    std::string clientMessage;
    std::string clientDetailMessage;
};
} // namespace quilox
