/*
 * Declares one object that fills in for ten link interfaces at once, so the client can run its
 * normal login and stop paths without any of those links. ConnectionPortsFactory creates a single
 * instance and hands it out for every connection and for the program-wide links, so calls from
 * different connections meet in the same object. Its only state is one logged flag per link group,
 * which absent() is given a Link to pick.
 */
#pragma once

#include <atomic>
#include <string>

#include "login/ConnectionPorts.h"
#include "connections/ManagerLinks.h"

namespace quilox
{
// Every link of the client that is not there: calls do nothing (configuration messages are
// read and left unapplied), questions get the answer of an empty link, and the first use of
// each link is logged once.
class AbsentLinks : public TunnelPort,
                    public ClientOptionsPort,
                    public HealthCheckPort,
                    public PolicyPort,
                    public DnsScriptPort,
                    public MfaPort,
                    public SessionPort,
                    public TunnelServiceLink,
                    public LogoutSender,
                    public ClientPidReporter
{
public:
    std::uint8_t getDriverType() override;
    std::uint16_t defaultPraxPort() override;
    void removeUserPolicies(std::uint8_t zone) override;

    void parseClientOptions(const Message& message) override;
    void applyClientOptions() override;
    bool forceChangePin() const override;
    bool isKeepAliveEnabled() const override;
    bool isNotifyUpdatesEnabled() const override;
    void parseServerNeighbors(const Message& message) override;
    void applyServerNeighbors() override;

    void parseMessage(const Message& message, std::uint32_t& count) override;
    void apply() override;
    std::string responsePayload() const override;
    std::vector<UserInterfaceMessage::AlarmMessage> getHealthCheckResponse() const override;
    bool continuousCheck() const override;
    void stopContinuousCheck() override;

    void parseServerAccessPolicyMessage(const Message& message, std::uint32_t& count, const std::string& serverIp,
                                        std::uint16_t tunnelPort, std::uint32_t userId, std::uint8_t zone) override;
    void applyServerAccessPolicyKeys(const Message& message, const std::string& localIp,
                                     const std::string& serverIp, std::uint32_t userId) override;
    void appendAdvancedPolicies(const Message& message, bool restart, std::uint32_t& count) override;
    void appendModernPolicies(const Message& message, bool restart, std::uint32_t& count) override;
    bool hasAnyPolicies() const override;
    void sendPoliciesToService(std::uint8_t zone) override;
    void prepareServices() override;
    std::string getJsonServices() const override;

    void parseDnsMessage(const Message& message, std::uint32_t& count) override;
    void applyDns(std::uint32_t localIp) override;
    void removeAppliedDnses(std::uint32_t localIp) override;
    void parseScriptMessage(const Message& message, std::uint32_t& count) override;
    void applyScripts() override;
    void runScript(Script script) override;

    void mfaRegisterPhoneByQrCodeMessage(const Message& message) override;
    Message getOtpMessage(std::uint8_t zone, const std::string& method, const std::string& phoneNumber,
                          std::uint32_t seconds) override;
    Message getSelectedMethodMessage(const Message& message, std::uint8_t zone) override;

    void insertUser(const KeepAliveUser& user) override;
    // Also reached for users without a connection: ConnectionManager::reconnect builds a session
    // link from just a zone and user id and calls this on it.
    void deleteUser(std::uint32_t userId) override;
    std::uint32_t getOnlinesUsersCount() const override;
    std::uint16_t keepAlivePort() const override;
    void startContinuousHealthCheck(std::uint8_t zone) override;
    void restartAgentService() override;

    // This group implements TunnelServiceLink. ConnectionManager makes these calls holding its
    // tunnel mutex, so calls from one manager do not overlap.
    void connect() override;
    void removeAllPolicies() override;
    void setPraxPort(std::uint16_t port) override;
    void addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports) override;
    void changeGatewayActivityStatus(const AddressV4& networkOrder, bool active) override;

    // ConnectionManager calls this with none of its locks held, so logouts of different users may
    // run at the same time.
    void sendLogout(std::uint32_t userId, const std::string& keepAliveHmac, const std::string& serverIp,
                    std::uint8_t type, const std::string& reason) override;

    void setPID(std::int32_t pid) override;

private:
    // Unscoped, so that a value works as an array index without a cast. The values run from 0 to 7
    // and Count is therefore 8; a new link must go before Count to get its own flag.
    enum Link : unsigned
    {
        Tunnel,
        Options,
        HealthChecks,
        Policies,
        DnsScripts,
        Mfa,
        KeepAlive,
        Agent,
        Count,
    };
    // Const because questions such as hasAnyPolicies() are const too. Count is a size and no valid
    // argument.
    void absent(Link link) const;

    // Mutable so that const methods can set a flag, atomic because connections share the object
    // across threads. The empty braces start every flag as false.
    mutable std::atomic<bool> mLogged[Count] = {};
};
} // namespace quilox
