#include "connections/AbsentLinks.h"

#include <Poco/Exception.h>

#include "Config/Loggable.h"

namespace quilox
{
namespace
{
const char* const kLinkNames[] = {
    "The tunnel service link is not available: no policy is applied.",
    "Client options are not applied: this client has no handler for them.",
    "Health checks are not run: this client has no handler for them.",
    "Policies are not applied: this client has no handler for them.",
    "DNS records and scripts are not applied: this client has no handler for them.",
    "The second factor is not available in this client.",
    "Keep-alive is not available: the login is not kept alive.",
    "The agent link is not available.",
};
} // namespace

void AbsentLinks::absent(Link link) const
{
    if (!mLogged[link].exchange(true))
        Loggable::printLogInFile(spdlog::level::warn, kLinkNames[link]);
}

std::uint8_t AbsentLinks::getDriverType()
{
    absent(Tunnel);
    return 0;
}
std::uint16_t AbsentLinks::defaultPraxPort()
{
    absent(Tunnel);
    return 0;
}
void AbsentLinks::removeUserPolicies(std::uint8_t) { absent(Tunnel); }

void AbsentLinks::parseClientOptions(const Message&) { absent(Options); }
void AbsentLinks::applyClientOptions() { absent(Options); }
bool AbsentLinks::forceChangePin() const { return false; }
bool AbsentLinks::isKeepAliveEnabled() const { return false; }
bool AbsentLinks::isNotifyUpdatesEnabled() const { return false; }
void AbsentLinks::parseServerNeighbors(const Message&) { absent(Options); }
void AbsentLinks::applyServerNeighbors() {}

void AbsentLinks::parseMessage(const Message&, std::uint32_t& count)
{
    absent(HealthChecks);
    count = 0;
}
void AbsentLinks::apply() {}
std::string AbsentLinks::responsePayload() const { return std::string(); }
std::vector<UserInterfaceMessage::AlarmMessage> AbsentLinks::getHealthCheckResponse() const { return {}; }
bool AbsentLinks::continuousCheck() const { return false; }
void AbsentLinks::stopContinuousCheck() {}

void AbsentLinks::parseServerAccessPolicyMessage(const Message&, std::uint32_t& count, const std::string&,
                                                 std::uint16_t, std::uint32_t, std::uint8_t)
{
    absent(Policies);
    count = 0;
}
void AbsentLinks::applyServerAccessPolicyKeys(const Message&, const std::string&, const std::string&, std::uint32_t)
{
    absent(Policies);
}
void AbsentLinks::appendAdvancedPolicies(const Message&, bool, std::uint32_t& count)
{
    absent(Policies);
    count = 0;
}
void AbsentLinks::appendModernPolicies(const Message&, bool, std::uint32_t& count)
{
    absent(Policies);
    count = 0;
}
bool AbsentLinks::hasAnyPolicies() const { return false; }
void AbsentLinks::sendPoliciesToService(std::uint8_t) { absent(Policies); }
void AbsentLinks::prepareServices() {}
std::string AbsentLinks::getJsonServices() const { return "[]"; }

void AbsentLinks::parseDnsMessage(const Message&, std::uint32_t& count)
{
    absent(DnsScripts);
    count = 0;
}
void AbsentLinks::applyDns(std::uint32_t) {}
void AbsentLinks::removeAppliedDnses(std::uint32_t) {}
void AbsentLinks::parseScriptMessage(const Message&, std::uint32_t& count)
{
    absent(DnsScripts);
    count = 0;
}
void AbsentLinks::applyScripts() {}
void AbsentLinks::runScript(Script) {}

void AbsentLinks::mfaRegisterPhoneByQrCodeMessage(const Message&)
{
    absent(Mfa);
    throw Poco::NotImplementedException("The second factor is not available in this client.");
}
Message AbsentLinks::getOtpMessage(std::uint8_t, const std::string&, const std::string&, std::uint32_t)
{
    absent(Mfa);
    throw Poco::NotImplementedException("The second factor is not available in this client.");
}
Message AbsentLinks::getSelectedMethodMessage(const Message&, std::uint8_t)
{
    absent(Mfa);
    throw Poco::NotImplementedException("The second factor is not available in this client.");
}

void AbsentLinks::insertUser(const KeepAliveUser&) { absent(KeepAlive); }
void AbsentLinks::deleteUser(std::uint32_t) {}
std::uint32_t AbsentLinks::getOnlinesUsersCount() const { return 0; }
std::uint16_t AbsentLinks::keepAlivePort() const { return 0; }
void AbsentLinks::startContinuousHealthCheck(std::uint8_t) { absent(HealthChecks); }
void AbsentLinks::restartAgentService() { absent(Agent); }

void AbsentLinks::connect() { absent(Tunnel); }
void AbsentLinks::removeAllPolicies() { absent(Tunnel); }
void AbsentLinks::setPraxPort(std::uint16_t) { absent(Tunnel); }
void AbsentLinks::addGatewaysPredefinedPolicies(const std::set<std::uint32_t>&) { absent(Tunnel); }
void AbsentLinks::changeGatewayActivityStatus(const AddressV4&, bool) { absent(Tunnel); }

void AbsentLinks::sendLogout(std::uint32_t, const std::string&, const std::string&, std::uint8_t, const std::string&)
{
    absent(KeepAlive);
}

void AbsentLinks::setPID(std::int32_t)
{
    throw std::runtime_error("the agent link is not available");
}
} // namespace quilox
