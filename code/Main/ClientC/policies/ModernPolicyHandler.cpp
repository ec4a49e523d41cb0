/*
 * Turns a modern policies message into split records and passes them to a Policies object one
 * policy at a time. append drives the work: it converts each policy, lets extractPolicy check the
 * bounds and fill mRecords, then hands those over, counts them and wipes them. mLoginRecords runs
 * on across append calls, so the login bound covers them all together.
 */
#include "policies/ModernPolicyHandler.h"

#include <stdexcept>
#include <string>

#include "Config/ConfigFile.h"
#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "framing/PayloadParse.h"
#include "Protocol/ModernPolicyAdapter.h"
#include "Protocol/ModernPolicySplitter.h"

namespace quilox
{
namespace
{
// A whole number above 0 of at most 18 digits; anything else gives the fallback.
std::size_t positiveSetting(const ConfigFile& config, const char* key, std::size_t fallback)
{
    const std::string text = config.getStringValue("Policies", key, "");
    // Eighteen digits fit an unsigned long long, so std::stoull cannot overflow; "-5" and " 12"
    // give the fallback.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    const unsigned long long value = std::stoull(text);
    return value > 0 ? static_cast<std::size_t>(value) : fallback;
}
} // namespace

PolicyLimits PolicyLimits::fromConfig(const ConfigFile& config)
{
    PolicyLimits limits;
    limits.maxRecordsPerModernPolicy =
        positiveSetting(config, "MaxRecordsPerModernPolicy", limits.maxRecordsPerModernPolicy);
    limits.maxRecordsPerLogin = positiveSetting(config, "MaxRecordsPerLogin", limits.maxRecordsPerLogin);
    return limits;
}

ModernPolicyHandler::ModernPolicyHandler(std::shared_ptr<const ConnectionUser> user, std::uint8_t zone,
                                         PolicyLimits limits)
    : mUser(std::move(user)), mZone(zone), mLimits(limits)
{
}

void ModernPolicyHandler::extractPolicy(const ModernPolicy& policy)
{
    const unsigned long long records = ModernPolicySplitter::recordCount(policy);
    // Room counts the records handed over and those still waiting. Comparing first keeps the
    // unsigned subtraction from wrapping: with a bound of 131072, 131000 handed over and none
    // waiting, 72 remain.
    const std::size_t room = mLimits.maxRecordsPerLogin > mLoginRecords + mRecords.size()
                                 ? mLimits.maxRecordsPerLogin - mLoginRecords - mRecords.size()
                                 : 0;
    // A policy above its own bound skips this check and goes to the splitter, which is given that
    // bound.
    if (records <= mLimits.maxRecordsPerModernPolicy && records > room)
    {
        throw std::length_error("Modern policy [" + std::to_string(policy.policy_id) + "] splits into " +
                                std::to_string(records) + " policies; the login would pass its bound of " +
                                std::to_string(mLimits.maxRecordsPerLogin) + ".");
    }
    std::vector<ModernPolicy> split = ModernPolicySplitter::extractPolicy(policy, mLimits.maxRecordsPerModernPolicy);
    if (mRecords.empty())
    {
        mRecords = std::move(split);
        return;
    }
    mRecords.reserve(mRecords.size() + split.size());
    for (ModernPolicy& record : split)
    {
        // This path copies, unlike the move above, so the source's keys must be wiped as well.
        mRecords.push_back(record);
        record.wipeKeys();
    }
}

void ModernPolicyHandler::append(const Message& message, Policies& policies, bool mustRestart, std::uint32_t& count)
{
    wipeRecords();
    const auto proto = parsePayload<messages::ModernPoliciesMessage>(message);
    // Counts policies received, so refused ones are included and can still raise the restart flag.
    count = static_cast<std::uint32_t>(proto.modern_policies_size());
    for (const auto& policy : proto.modern_policies())
    {
        ModernPolicy record = ModernPolicyAdapter::toModernPolicy(policy);
        try
        {
            extractPolicy(record);
        }
        catch (const std::length_error& e)
        {
            // A refusal leaves mRecords empty, so the steps below add nothing and the loop goes on
            // to the next policy.
            writeLogLine(spdlog::level::err,
                         Loggable::message(std::string("Policy refused: ") + e.what(), mUser->userId(), 0, mZone));
        }
        record.wipeKeys();
        // Handed over policy by policy, so no more than one policy's records wait here.
        policies.setModernPolicies(mRecords);
        // Must come before the wipe, which empties the list and would leave nothing to count.
        mLoginRecords += mRecords.size();
        wipeRecords();
    }
    if (count != 0)
        policies.setMustBeRestart(mustRestart);
}

void ModernPolicyHandler::wipeRecords()
{
    // clear() does not overwrite the memory it gives up, so the keys are wiped first.
    for (ModernPolicy& record : mRecords)
        record.wipeKeys();
    mRecords.clear();
}
} // namespace quilox
