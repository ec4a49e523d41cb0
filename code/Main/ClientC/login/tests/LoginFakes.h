#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "handshake/AuthenticationProtocolClient.h"
#include "login/ConnectionPorts.h"
#include "Crypto/CipherEngine.h"
#include "tokens/CurrentToken.h"
#include "notices/UserInterfaceMessage.h"
#include "Utilities/Exceptions.h"
#include "messages.pb.h"

namespace quilox
{
namespace test
{
// Thread-safe list of what the fakes were given, one text per call.
class Journal
{
public:
    void add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEntries.push_back(entry);
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries;
    }
    bool contains(const std::string& entry) const
    {
        const auto all = entries();
        return std::find(all.begin(), all.end(), entry) != all.end();
    }
    std::size_t count(const std::string& entry) const
    {
        const auto all = entries();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), entry));
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mEntries;
};

// A token whose zone-key encryption is zelk2fast-CBC with a zero IV, as a virtual token's.
class FakeToken : public CurrentToken
{
public:
    explicit FakeToken(const Utilities::Binary& zoneKey) : mZoneKey(zoneKey) {}

    std::recursive_mutex& getMutex() override { return mMutex; }
    void encryptByAuthenticationKey(bool forZone, std::uint8_t n, unsigned char* buffer, std::size_t length) override
    {
        lastSlot = n;
        if (!forZone || failEncryption)
            throw Poco::NotFoundException("No key in slot");
        if (identity)
            return;
        auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Zelk2FastCbc);
        engine->setPaddingState(false);
        engine->setKey(mZoneKey);
        const int length32 = static_cast<int>(length);
        Utilities::Binary out(static_cast<unsigned int>(engine->requiredOutputBufferSize(length32)), 0);
        const int written = engine->encrypt(buffer, length32, out.data(), Utilities::Binary(16u, 0));
        std::copy_n(out.data(), written, buffer);
    }
    std::string name() const override { return tokenName; }
    void setName(const std::string& name) override { tokenName = name; }
    std::string typeText() const override { return "Virtual Token"; }
    std::uint32_t typeNumber() const override { return 3; }
    bool isAutoLogin() const override { return false; }
    std::string serialNumber() const override { return serial; }
    bool getForceChangePin() const override { return forceChangePin; }

    bool identity = false;
    bool failEncryption = false;
    bool forceChangePin = false;
    std::uint8_t lastSlot = 255;
    std::string tokenName = "test token";
    std::string serial = "SERIAL-0123456789";

private:
    std::recursive_mutex mMutex;
    Utilities::Binary mZoneKey;
};

// Every port of a connection, recording each call in the journal.
class RecordingPorts : public ConnectionManagerPort,
                       public TunnelPort,
                       public ClientOptionsPort,
                       public HealthCheckPort,
                       public PolicyPort,
                       public DnsScriptPort,
                       public MfaPort,
                       public SessionPort
{
public:
    explicit RecordingPorts(std::shared_ptr<Journal> journal) : mJournal(std::move(journal)) {}

    void notifyLogin(std::uint32_t userId, const std::string& serverIp) override
    {
        add("notifyLogin " + std::to_string(userId) + " " + serverIp);
    }
    bool isServerConnected(const std::string& serverIp, std::uint32_t) override
    {
        return usedServers.count(serverIp) != 0;
    }
    void setPraxPort(std::uint16_t port) override { add("setPraxPort " + std::to_string(port)); }
    void addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports) override
    {
        std::string text = "gatewayPorts";
        for (auto port : ports)
            text += " " + std::to_string(port);
        add(text);
    }

    std::uint8_t getDriverType() override { return 3; }
    std::uint16_t defaultPraxPort() override { return 999; }
    void removeUserPolicies(std::uint8_t zone) override { add("removeUserPolicies " + std::to_string(zone)); }

    void parseClientOptions(const Message& message) override
    {
        mOptions.ParseFromArray(message.getPayload(), static_cast<int>(message.getPayloadLength()));
        add("clientOptions keepAlive=" + std::to_string(mOptions.enable_keep_alive()));
    }
    void applyClientOptions() override
    {
        if (agentFails)
            throw AgentNoResponseException();
    }
    bool forceChangePin() const override { return mOptions.force_change_pin(); }
    bool isKeepAliveEnabled() const override { return mOptions.enable_keep_alive(); }
    bool isNotifyUpdatesEnabled() const override { return mOptions.enable_notify_updates(); }
    void parseServerNeighbors(const Message& message) override { add("neighbors " + bytes(message)); }
    void applyServerNeighbors() override {}

    void parseMessage(const Message& message, std::uint32_t& count) override
    {
        messages::HealthCheckMessage check;
        check.ParseFromArray(message.getPayload(), static_cast<int>(message.getPayloadLength()));
        count = 1;
        add("healthCheck " + bytes(message));
    }
    void apply() override
    {
        if (agentFails)
            throw AgentNoResponseException();
    }
    std::string responsePayload() const override { return healthResponse; }
    std::vector<UserInterfaceMessage::AlarmMessage> getHealthCheckResponse() const override { return {}; }
    bool continuousCheck() const override { return continuous; }
    void stopContinuousCheck() override { add("stopContinuousCheck"); }

    void parseServerAccessPolicyMessage(const Message& message, std::uint32_t& count, const std::string& serverIp,
                                        std::uint16_t tunnelPort, std::uint32_t userId, std::uint8_t) override
    {
        count = 1;
        add("serverAccessPolicies " + serverIp + ":" + std::to_string(tunnelPort) + " " + std::to_string(userId) + " " +
            bytes(message));
    }
    void applyServerAccessPolicyKeys(const Message& message, const std::string&, const std::string&,
                                     std::uint32_t) override
    {
        add("serverAccessPolicyKeys " + bytes(message));
    }
    void appendAdvancedPolicies(const Message& message, bool restart, std::uint32_t& count) override
    {
        count = 1;
        policies = true;
        add("advancedPolicies restart=" + std::to_string(restart) + " " + bytes(message));
    }
    void appendModernPolicies(const Message& message, bool restart, std::uint32_t& count) override
    {
        count = 1;
        policies = true;
        add("modernPolicies restart=" + std::to_string(restart) + " " + bytes(message));
    }
    bool hasAnyPolicies() const override { return policies; }
    void sendPoliciesToService(std::uint8_t zone) override { add("sendPolicies " + std::to_string(zone)); }
    void prepareServices() override { add("prepareServices"); }
    std::string getJsonServices() const override { return "[]"; }
    std::vector<AddressV4> gatewayAccessAddresses() const override { return gateways; }

    void parseDnsMessage(const Message& message, std::uint32_t& count) override
    {
        count = 1;
        add("dns " + bytes(message));
    }
    void applyDns(std::uint32_t) override
    {
        if (agentFails)
            throw AgentNoResponseException();
    }
    void removeAppliedDnses(std::uint32_t) override { add("removeDnses"); }
    void parseScriptMessage(const Message& message, std::uint32_t& count) override
    {
        count = 1;
        add("scripts " + bytes(message));
    }
    void applyScripts() override {}
    void runScript(Script script) override { add("runScript " + std::to_string(static_cast<int>(script))); }

    void mfaRegisterPhoneByQrCodeMessage(const Message&) override { add("qrCode"); }
    Message getOtpMessage(std::uint8_t, const std::string& method, const std::string& phone, std::uint32_t) override
    {
        add("otp " + method + " " + phone);
        messages::MfaOTP otp;
        otp.set_otp("123456");
        Message message(FrameType::MfaOtp);
        message.setPayload(otp);
        return message;
    }
    Message getSelectedMethodMessage(const Message&, std::uint8_t) override
    {
        add("selectMethod");
        return Message(FrameType::MfaChosenType);
    }

    void insertUser(const KeepAliveUser& user) override
    {
        add("keepAliveUser " + std::to_string(user.userId) + " enabled=" + std::to_string(user.enabled) +
            " hmac=" +
            Utilities::Binary(reinterpret_cast<const unsigned char*>(user.hmac.data()),
                              static_cast<unsigned int>(user.hmac.size()))
                .toHexString());
    }
    void deleteUser(std::uint32_t userId) override { add("deleteUser " + std::to_string(userId)); }
    std::uint32_t getOnlinesUsersCount() const override { return 0; }
    std::uint16_t keepAlivePort() const override { return 894; }
    void startContinuousHealthCheck(std::uint8_t zone) override
    {
        add("startContinuousHealthCheck " + std::to_string(zone));
    }
    void restartAgentService() override { add("restartAgent"); }

    static ConnectionPorts bundle(const std::shared_ptr<RecordingPorts>& ports, std::shared_ptr<CurrentToken> token)
    {
        return ConnectionPorts{ports, ports, ports, ports, ports, ports, ports, ports, std::move(token), nullptr, nullptr};
    }

    std::set<std::string> usedServers;
    bool agentFails = false;
    bool continuous = false;
    bool policies = false;
    std::string healthResponse;
    std::vector<AddressV4> gateways;

private:
    void add(const std::string& entry) { mJournal->add(entry); }
    static std::string bytes(const Message& message) { return std::to_string(message.getPayloadLength()) + "B"; }

    std::shared_ptr<Journal> mJournal;
    messages::ClientOptionsMessage mOptions;
};

// A handshake that accepts whatever the server sends, for driving the message handling.
class AcceptingAuthentication : public AuthenticationProtocolClient
{
public:
    AcceptingAuthentication(Poco::BasicFIFOBuffer<char>& out, std::uint32_t userId, Version version = Version())
        : AuthenticationProtocolClient(out, userId, 1)
    {
        mServerVersion = version;
    }
    void createMessage1() override { Message(FrameType::SymmetricAuthentication1).serialize(mOut, false, {}); }
    void parseMessage2(const Message&) override {}
    void createMessage3() override
    {
        mSessionCryptoKey = Utilities::Binary(32u, 0x42);
        mSessionMacKey = Utilities::Binary(32u, 0x43);
        Message(FrameType::SymmetricAuthentication3).serialize(mOut, false, {});
    }
    void parseMessage4(const Message&) override {}
};

// Records the notices as short texts: "connecting 0", "disconnected 0", "log 2 text", ...
class RecordingHost : public IUserInterfaceHost
{
public:
    explicit RecordingHost(std::shared_ptr<Journal> journal) : mJournal(std::move(journal)) {}

    void sendMessage(void* payload, unsigned id) override
    {
        switch (id)
        {
        case MessageID::Log:
        {
            const auto* log = static_cast<WindowMessageLog*>(payload);
            const auto start = log->text.find_first_not_of(" \t");
            mJournal->add("log " + std::to_string(log->level) + " " +
                          (start == std::string::npos ? std::string() : log->text.substr(start)));
            break;
        }
        case MessageID::Connecting:
            mJournal->add("connecting " + std::to_string(*static_cast<std::uint8_t*>(payload)));
            break;
        case MessageID::Disconnected:
            mJournal->add("disconnected " + std::to_string(*static_cast<std::uint8_t*>(payload)));
            break;
        case MessageID::Connected:
        {
            const auto* c = static_cast<ConnectionMessage*>(payload);
            mJournal->add("connected " + std::to_string(c->zone) + " " + std::to_string(c->userId) + " " +
                          c->serverIp + " " + c->serverName);
            break;
        }
        case MessageID::Alarm:
        {
            const auto* a = static_cast<AlarmPayload*>(payload);
            mJournal->add("alarm " + a->kind + " " + a->text);
            break;
        }
        case MessageID::UpdateUserID:
            mJournal->add("updateUserID " + std::to_string(static_cast<UserIdMessage*>(payload)->userId));
            break;
        case MessageID::SystemReady:
            mJournal->add("systemReady " + *static_cast<std::string*>(payload));
            break;
        case MessageID::ShowChangePinDialog:
            mJournal->add("showChangePinDialog");
            break;
        case MessageID::ShowPushNotificationDialog:
            mJournal->add("showPushNotificationDialog");
            break;
        default:
            mJournal->add("notice " + std::to_string(id));
            break;
        }
        UserInterfaceMessage::freePayload(payload, id);
    }

private:
    std::shared_ptr<Journal> mJournal;
};
} // namespace test
} // namespace quilox
