#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framing/Message.h"
#include "System/AddressV4.h"
#include "notices/UserInterfaceMessage.h"

namespace quilox
{
// What a connection hands to the parts around it: the connection manager, the tunnel service,
// the agent, keep-alive and the handlers of the configuration messages. Each interface is as
// narrow as the connection's use; the parts that own the work fill them in.

// The connection manager's side of a connection.
class ConnectionManagerPort
{
public:
    virtual ~ConnectionManagerPort() = default;
    virtual void notifyLogin(std::uint32_t userId, const std::string& serverIp) = 0;
    // Whether a connection other than connectionId already uses the server address.
    virtual bool isServerConnected(const std::string& serverIp, std::uint32_t connectionId) = 0;
    virtual void setPraxPort(std::uint16_t port) = 0;
    virtual void addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports) = 0;
};

// The tunnel service link and the token's tunnel settings.
class TunnelPort
{
public:
    virtual ~TunnelPort() = default;
    virtual std::uint8_t getDriverType() = 0;
    // The tunnel port of the token's tunnel settings, used for a server whose port is 0.
    virtual std::uint16_t defaultPraxPort() = 0;
    virtual void removeUserPolicies(std::uint8_t zone) = 0;
};

// Client options and server neighbours.
class ClientOptionsPort
{
public:
    virtual ~ClientOptionsPort() = default;
    virtual void parseClientOptions(const Message& message) = 0;
    virtual void applyClientOptions() = 0;
    virtual bool forceChangePin() const = 0;
    virtual bool isKeepAliveEnabled() const = 0;
    virtual bool isNotifyUpdatesEnabled() const = 0;
    virtual void parseServerNeighbors(const Message& message) = 0;
    virtual void applyServerNeighbors() = 0;
};

// Health checks of the login and the continuous checks afterwards.
class HealthCheckPort
{
public:
    virtual ~HealthCheckPort() = default;
    virtual void parseMessage(const Message& message, std::uint32_t& count) = 0;
    // May raise AgentNoResponseException.
    virtual void apply() = 0;
    // The serialised HealthCheckResponseMessage.
    virtual std::string responsePayload() const = 0;
    virtual std::vector<UserInterfaceMessage::AlarmMessage> getHealthCheckResponse() const = 0;
    virtual bool continuousCheck() const = 0;
    virtual void stopContinuousCheck() = 0;
};

// Server-access, advanced and modern policies, their collection and the services list.
class PolicyPort
{
public:
    virtual ~PolicyPort() = default;
    virtual void parseServerAccessPolicyMessage(const Message& message, std::uint32_t& count,
                                                const std::string& serverIp, std::uint16_t tunnelPort,
                                                std::uint32_t userId, std::uint8_t zone) = 0;
    // Parses the keys, hands the policies to the services list and applies them.
    virtual void applyServerAccessPolicyKeys(const Message& message, const std::string& localIp,
                                             const std::string& serverIp, std::uint32_t userId) = 0;
    virtual void appendAdvancedPolicies(const Message& message, bool restart, std::uint32_t& count) = 0;
    virtual void appendModernPolicies(const Message& message, bool restart, std::uint32_t& count) = 0;
    virtual bool hasAnyPolicies() const = 0;
    virtual void sendPoliciesToService(std::uint8_t zone) = 0;
    // Runs on a thread of the caller's that the connection owns and joins.
    virtual void prepareServices() = 0;
    virtual std::string getJsonServices() const = 0;
    // The gateways' access addresses of the login (network order); none before the policies.
    virtual std::vector<AddressV4> gatewayAccessAddresses() const { return {}; }
};

// DNS records and scripts.
class DnsScriptPort
{
public:
    enum class Script : std::uint8_t
    {
        PreConnect,
        Connected,
        Disconnected,
    };
    virtual ~DnsScriptPort() = default;
    virtual void parseDnsMessage(const Message& message, std::uint32_t& count) = 0;
    // Hands the records to the services list and applies them; may raise AgentNoResponseException.
    virtual void applyDns(std::uint32_t localIp) = 0;
    virtual void removeAppliedDnses(std::uint32_t localIp) = 0;
    virtual void parseScriptMessage(const Message& message, std::uint32_t& count) = 0;
    virtual void applyScripts() = 0;
    virtual void runScript(Script script) = 0;
};

// The second factor.
class MfaPort
{
public:
    virtual ~MfaPort() = default;
    virtual void mfaRegisterPhoneByQrCodeMessage(const Message& message) = 0;
    virtual Message getOtpMessage(std::uint8_t zone, const std::string& method, const std::string& phoneNumber,
                                  std::uint32_t seconds) = 0;
    virtual Message getSelectedMethodMessage(const Message& message, std::uint8_t zone) = 0;
    // Completes an open question with the empty answer (a stop or the user's disconnect).
    virtual void cancelQuestions() {}
};

// The keep-alive time holder and the agent link.
class SessionPort
{
public:
    struct KeepAliveUser
    {
        std::uint32_t userId;
        std::uint8_t zone;
        std::string hmac;
        std::string serverIp;
        bool enabled;
    };
    virtual ~SessionPort() = default;
    virtual void insertUser(const KeepAliveUser& user) = 0;
    virtual void deleteUser(std::uint32_t userId) = 0;
    virtual std::uint32_t getOnlinesUsersCount() const = 0;
    virtual std::uint16_t keepAlivePort() const = 0;
    virtual void startContinuousHealthCheck(std::uint8_t zone) = 0;
    virtual void restartAgentService() = 0;
};
} // namespace quilox

#include <memory>

#include "handshake/AuthenticationProtocolClient.h"
#include "clientinfo/ClientInfoProvider.h"
#include "login/ConnectionUser.h"
#include "tokens/CurrentToken.h"

namespace quilox
{
// Makes the certificate handshake's client for one server (authentication type 4).
class CertificateLoginPort
{
public:
    virtual ~CertificateLoginPort() = default;
    virtual std::unique_ptr<AuthenticationProtocolClient> createClient(Poco::BasicFIFOBuffer<char>& out,
                                                                       std::uint32_t userId, std::uint32_t serverId,
                                                                       std::uint8_t zone,
                                                                       std::unique_ptr<ClientInfoProvider> info) = 0;
};

// The parts one connection works with; every one must be set.
struct ConnectionPorts
{
    std::shared_ptr<ConnectionManagerPort> manager;
    std::shared_ptr<TunnelPort> tunnel;
    std::shared_ptr<ClientOptionsPort> options;
    std::shared_ptr<HealthCheckPort> healthCheck;
    std::shared_ptr<PolicyPort> policies;
    std::shared_ptr<DnsScriptPort> dnsScripts;
    std::shared_ptr<MfaPort> mfa;
    std::shared_ptr<SessionPort> session;
    std::shared_ptr<CurrentToken> token;
    // Empty while the certificate login is not available: type-4 zones then fail to log in.
    std::shared_ptr<CertificateLoginPort> certificate;
    // The connection's user id as the links read it; the connection keeps it current.
    std::shared_ptr<ConnectionUser> user;
};
} // namespace quilox
