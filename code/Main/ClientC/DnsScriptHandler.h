#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClientAgentGrpcStub.h"
#include "ClientRunningMode.h"
#include "ConnectionPorts.h"
#include "ServiceHandler.h"

namespace quilox
{
class ConfigFile;

// The "Script" section of the client configuration.
struct ScriptSettings
{
    std::string preconnect;
    std::string connect;
    std::string disconnect;

    static ScriptSettings fromConfig(const ConfigFile& config);
};

// One login's host name records, written into the host table by the agent and removed at the
// end, and its scripts: the server's, run after login, and the configured ones around the
// connection. Scripts run in the background.
class DnsScriptHandler : public DnsScriptPort
{
public:
    using Runner = std::function<bool(const std::string&)>;
    static constexpr std::size_t kMaxNameLength = 253;

    DnsScriptHandler(std::shared_ptr<ClientAgentGrpcStub> agent, std::shared_ptr<ServiceHandler> services,
                     ClientRunningMode mode, std::shared_ptr<const ConnectionUser> user, std::uint8_t zone,
                     ScriptSettings settings,
                     Runner runner = Runner());

    void parseDnsMessage(const Message& message, std::uint32_t& count) override;
    void applyDns(std::uint32_t localIp) override;
    void removeAppliedDnses(std::uint32_t localIp) override;
    void parseScriptMessage(const Message& message, std::uint32_t& count) override;
    void applyScripts() override;
    void runScript(Script script) override;

    const std::vector<DnsRecord>& hostRecords() const { return mHostRecords; }
    client_agent_messages::setDnsRequest buildDnsRequest(const std::vector<DnsRecord>& records) const;

    // Why a record from the server cannot go to the host table; empty when it can.
    static std::string refusal(const std::string& name, const std::string& ip);

private:
    void runCommandLine(const std::string& text) const;

    const std::shared_ptr<ClientAgentGrpcStub> mAgent;
    const std::shared_ptr<ServiceHandler> mServices;
    const bool mDisabled;
    const std::shared_ptr<const ConnectionUser> mUser;
    const std::uint8_t mZone;
    const ScriptSettings mSettings;
    const Runner mRunner;
    std::vector<DnsRecord> mHostRecords;
    std::vector<DnsRecord> mInterfaceRecords;
    bool mHostRecordsApplied = false;
    bool mInterfaceRecordsApplied = false;
    std::vector<std::pair<std::string, std::string>> mScripts;
};
} // namespace quilox
