#include "DnsScriptHandler.h"

#include "BackgroundCommand.h"
#include "Config/ConfigFile.h"
#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "PayloadParse.h"
#include "Protocol/PolicyAddress.h"
#include "messages.pb.h"

namespace quilox
{
ScriptSettings ScriptSettings::fromConfig(const ConfigFile& config)
{
    ScriptSettings settings;
    settings.preconnect = config.getStringValue("Script", "Preconnect", "");
    settings.connect = config.getStringValue("Script", "Connect", "");
    settings.disconnect = config.getStringValue("Script", "Disconnect", "");
    return settings;
}

DnsScriptHandler::DnsScriptHandler(std::shared_ptr<ClientAgentGrpcStub> agent, std::shared_ptr<ServiceHandler> services,
                                   ClientRunningMode mode, std::shared_ptr<const ConnectionUser> user, std::uint8_t zone,
                                   ScriptSettings settings, Runner runner)
    : mAgent(std::move(agent)), mServices(std::move(services)), mDisabled(mode == ClientRunningMode::WithoutAgent),
      mUser(std::move(user)), mZone(zone), mSettings(std::move(settings)),
      mRunner(runner ? std::move(runner) : Runner(BackgroundCommand::run))
{
}

std::string DnsScriptHandler::refusal(const std::string& name, const std::string& ip)
{
    if (PolicyAddress::fromText(ip, ByteOrder::Host) == PolicyAddress::UNPARSABLE && ip != "255.255.255.255")
        return "the address is not a dotted IPv4 address";
    if (name.empty() || name.size() > kMaxNameLength)
        return "the name is empty or too long";
    if (name.front() == '.' || name.front() == '-')
        return "the name does not start with a letter or digit";
    for (const char c : name)
    {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-' || c == '_';
        if (!allowed)
            return "the name holds a character a host name cannot have";
    }
    return std::string();
}

void DnsScriptHandler::parseDnsMessage(const Message& message, std::uint32_t& count)
{
    const auto proto = parsePayload<messages::DNSMessage>(message);
    count = static_cast<std::uint32_t>(proto.host_dnses_size() + proto.interface_dnses_size());
    auto keep = [this](const messages::DNS& dns, std::vector<DnsRecord>& into) {
        const std::string reason = refusal(dns.name(), dns.ip());
        if (!reason.empty())
        {
            writeLogLine(spdlog::level::warn,
                         Loggable::message("Host record refused: " + reason + ".", mUser->userId(), 0, mZone));
            return;
        }
        into.push_back({dns.name(), dns.ip()});
    };
    for (const auto& dns : proto.host_dnses())
        keep(dns, mHostRecords);
    for (const auto& dns : proto.interface_dnses())
        keep(dns, mInterfaceRecords);
}

client_agent_messages::setDnsRequest DnsScriptHandler::buildDnsRequest(const std::vector<DnsRecord>& records) const
{
    client_agent_messages::setDnsRequest request;
    request.set_zone_number(mZone);
    for (const auto& record : records)
    {
        auto* out = request.add_dns_records();
        out->set_name(record.name);
        out->set_ip(record.ip);
    }
    return request;
}

void DnsScriptHandler::applyDns(std::uint32_t /*localIp*/)
{
    mServices->setDnses(mHostRecords);
    if (mDisabled || mHostRecords.empty())
        return;
    mHostRecordsApplied = mAgent->setHostDns(buildDnsRequest(mHostRecords), mUser->userId());
}

void DnsScriptHandler::removeAppliedDnses(std::uint32_t localIp)
{
    if (mDisabled)
        return;
    if (!mHostRecords.empty() && mHostRecordsApplied && mAgent->removeHostDns(mZone, mUser->userId()))
        mHostRecordsApplied = false;
    if (!mInterfaceRecords.empty() && mInterfaceRecordsApplied && mAgent->removeInterfaceDns(mZone, localIp, mUser->userId()))
        mInterfaceRecordsApplied = false;
}

void DnsScriptHandler::parseScriptMessage(const Message& message, std::uint32_t& count)
{
    mScripts.clear();
    const auto proto = parsePayload<messages::ScriptMessage>(message);
    for (const auto& script : proto.scripts())
        mScripts.emplace_back(script.title(), script.text());
    count = static_cast<std::uint32_t>(mScripts.size());
}

void DnsScriptHandler::applyScripts()
{
    if (mDisabled)
        return;
    for (const auto& script : mScripts)
        runCommandLine(script.second);
}

void DnsScriptHandler::runScript(Script script)
{
    switch (script)
    {
    case Script::PreConnect: runCommandLine(mSettings.preconnect); break;
    case Script::Connected: runCommandLine(mSettings.connect); break;
    case Script::Disconnected: runCommandLine(mSettings.disconnect); break;
    }
}

void DnsScriptHandler::runCommandLine(const std::string& text) const
{
    if (text.empty())
        return;
    if (!mRunner(text))
        writeLogLine(spdlog::level::err, Loggable::message("The script could not be started.", mUser->userId(), 0, mZone));
}
} // namespace quilox
