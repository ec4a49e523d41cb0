#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <Poco/FIFOBuffer.h>
#include <spdlog/common.h>

#include "handshake/AuthenticationProtocolClient.h"
#include "clientinfo/ClientRunningMode.h"
#include "login/ConnectionPorts.h"
#include "login/LoginStateMachine.h"
#include "framing/Message.h"
#include "messages.pb.h"

namespace quilox
{
// The values of one login attempt that the message handling reads and updates.
struct LoginSession
{
    std::uint8_t zone = 0;
    std::uint32_t userId = 0;
    std::string serverIp;
    std::string serverName;
    std::string localIp;
    // The local address as a number in host order.
    std::uint32_t localIpNumber = 0;
    std::uint16_t tunnelPort = 0;
    ClientRunningMode mode = ClientRunningMode::Console;
    bool ignoreAgentProblems = false;
};

// Handles the server's messages of one login attempt in turn: the handshake replies, the
// configuration download with its acknowledgements, the second-factor prompts and the error
// message, and the final step. Messages out of turn end the attempt with code 293.
class ConnectionMessageHandler
{
public:
    ConnectionMessageHandler(LoginSession& session, const ConnectionPorts& ports, AuthenticationProtocolClient& auth,
                             Poco::BasicFIFOBuffer<char>& out, std::function<void()> send, bool certificate);
    ~ConnectionMessageHandler();
    ConnectionMessageHandler(const ConnectionMessageHandler&) = delete;
    ConnectionMessageHandler& operator=(const ConnectionMessageHandler&) = delete;

    void sendAuthenticationMessage1();
    // Returns true once the final message is handled. Failures raise Poco exceptions.
    bool handle(const Message& message);

    const LoginStateMachine& state() const { return mState; }
    bool policiesApplied() const { return mPoliciesApplied; }
    // A push was announced or a second-factor answer sent: the server waits on the user.
    bool secondFactorOpen() const { return mSecondFactorOpen; }
    // The key received frames are read with: empty until the fourth message is verified.
    const Utilities::Binary& receiveKey() const;
    // The first 16 bytes of HMAC-SHA-256 under the session MAC key over the user id.
    std::string keepAliveHmac() const;

    // The prefix of at most n bytes that ends on a UTF-8 character boundary.
    static std::string getMeaningfulSubstring(const std::string& text, std::size_t n);
    // The bytes of the UTF-8 character a byte opens; 1 for a byte that opens none.
    static std::size_t getCharLen(unsigned char byte);
    // "2 hour(s) and 30 minutes" for "2:30"; empty when the text has fewer than two parts.
    static std::string stayConnectedText(const std::string& timeLimit);
    // The long "System is ready.(...)" line for a user id above 100, the short one otherwise.
    static std::string systemReadyText(std::uint32_t userId, const messages::SystemReadyMessage& ready);

private:
    void log(spdlog::level::level_enum level, const std::string& text, std::uint32_t code = 0) const;
    void sendAck(std::uint8_t type);
    void sendMessage(Message& message);
    void applyPoliciesOnLastPoliciesMessage(std::uint8_t type);
    void checkAgentServiceStatus(std::uint8_t type, const std::string& what);

    void receiveAuthenticationMessage2(const Message& message);
    void sendAuthenticationMessage3();
    void receiveAuthenticationMessage4(const Message& message);
    void sendAuthenticatedMessage();
    void receiveClientOptionsMessage(const Message& message);
    void receiveHealthCheckMessage(const Message& message);
    void sendHealthCheckResponseMessage();
    // Each alarm of the health-check answer to the log at its level, then all to the user interface.
    void printHealthCheckLogs();
    void receiveServerAccessPolicyMessage(const Message& message);
    void receiveServerAccessPolicyKeyMessage(const Message& message);
    // Whether the tunnel service restarts with these policies: no user is online.
    bool isXantMustBeRestart() const;
    void receiveAdvancedPoliciesMessage(const Message& message);
    void receiveModernPoliciesMessage(const Message& message);
    void receiveServerNeighborMessage(const Message& message);
    void receiveDnsMessage(const Message& message);
    void receiveScriptMessage(const Message& message);
    void receiveSystemReadyMessage(const Message& message);
    void receiveFinalMessage();
    void insertUserToKeepAliveMap(bool enabled);
    [[noreturn]] void receiveErrorMessage(const Message& message);
    [[noreturn]] void receiveMfaRegisterByQrcodeMessage();
    void receiveMfaMessage(const Message& message);
    void receiveMfaAvailableMethods(const Message& message);
    void receiveUnknownMessage(std::uint8_t type);
    void doFinalOperation();
    void sendContinuousHealthCheck(std::uint8_t zone);
    void checkChangeUserName(const std::string& userName);
    void joinPrepareThread();

    LoginSession& mSession;
    const ConnectionPorts& mPorts;
    AuthenticationProtocolClient& mAuth;
    Poco::BasicFIFOBuffer<char>& mOut;
    std::function<void()> mSend;
    LoginStateMachine mState;
    bool mPoliciesApplied = false;
    bool mSecondFactorOpen = false;
    messages::SystemReadyMessage mSystemReady;
    std::thread mPrepareThread;
};
} // namespace quilox
