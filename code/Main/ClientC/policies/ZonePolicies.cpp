/*
 * Routes one connection's policy messages to their handlers, which all write into the same
 * Policies object, and sends the result on request. Server access policies must be parsed before
 * their keys, and sending comes last, since it carries what has been collected by then.
 */
#include "policies/ZonePolicies.h"

#include "Protocol/PolicyAddress.h"

namespace quilox
{
// Members are built in their declared order: mUser copies the pointer before mModern takes it by
// move, and mPolicies exists before mServerAccess binds a reference to it.
ZonePolicies::ZonePolicies(std::shared_ptr<ClientPraxConnection> link, std::shared_ptr<ServiceHandler> services,
                           std::shared_ptr<const ConnectionUser> user, std::uint8_t zone, PolicyLimits limits,
                           GatewaySelection::Probe probe)
    : mServices(std::move(services)), mUser(user), mPolicies(std::move(link)),
      mServerAccess(mPolicies, std::move(probe)), mModern(std::move(user), zone, limits)
{
}

void ZonePolicies::parseServerAccessPolicyMessage(const Message& message, std::uint32_t& count,
                                                  const std::string& serverIp, std::uint16_t tunnelPort,
                                                  std::uint32_t userId, std::uint8_t zone)
{
    const AddressV4 defaultAddress(PolicyAddress::fromText(serverIp, ByteOrder::Network), tunnelPort);
    mServerAccess.parsePolicyMessage(message, count, defaultAddress, userId, zone);
}

void ZonePolicies::applyServerAccessPolicyKeys(const Message& message, const std::string& localIp,
                                               const std::string& serverIp, std::uint32_t userId)
{
    mServerAccess.parseKeysAndInfoMessage(message, localIp, serverIp, userId);
    // The list must be fetched after the keys are parsed; earlier it would still be the previous
    // merge.
    mServices->setPolicies(mServerAccess.getServerAccessPolicies());
    mServerAccess.apply();
}

void ZonePolicies::appendAdvancedPolicies(const Message& message, bool restart, std::uint32_t& count)
{
    mAdvanced.append(message, mPolicies, restart, count);
}

void ZonePolicies::appendModernPolicies(const Message& message, bool restart, std::uint32_t& count)
{
    mModern.append(message, mPolicies, restart, count);
}

void ZonePolicies::sendPoliciesToService(std::uint8_t zone)
{
    // The user id is read at the moment of sending, not when the policies arrived.
    mPolicies.sendPoliciesToService(mUser->userId(), zone);
}
} // namespace quilox
