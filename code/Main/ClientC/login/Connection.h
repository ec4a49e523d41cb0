#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <Poco/FIFOBuffer.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include "clientinfo/ClientInfoSources.h"
#include "clientinfo/ClientRunningMode.h"
#include "login/ConnectionInfo.h"
#include "login/ConnectionMessageHandler.h"
#include "login/ConnectionPorts.h"
#include "framing/MessageReceiver.h"
#include "login/ReconnectSettings.h"
#include "login/ServerOrder.h"
#include "Utilities/NonCopyable.h"

namespace quilox
{
// The periods of a connection; the defaults are the protocol's.
struct ConnectionTimings
{
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds receiveTimeout{1000};
    std::chrono::milliseconds receiveDeadline{MessageReceiver::kDefaultDeadline};
    std::chrono::milliseconds reconnectWaitMin{8000};
    std::chrono::milliseconds reconnectWaitMax{15000};
    std::chrono::milliseconds sleepStep{100};
    // The receive deadline while a second-factor question (a push, a code) is open.
    std::chrono::milliseconds secondFactorWait{std::chrono::minutes(3)};
};

// Logs one zone in to one of its management servers on a thread of its own and downloads the
// configuration; afterwards the login lives on over keep-alive until stop. All attempts of the
// process run one at a time.
class Connection : public Utilities::NonCopyable
{
public:
    static constexpr std::uint16_t kServerPort = 892;

    Connection(const ConnectionInfo& info, bool reconnect, ClientRunningMode mode, ConnectionPorts ports,
               ReconnectSettings reconnectSettings, bool ignoreAgentProblems, ClientInfoSources clientInfoSources,
               ConnectionTimings timings = ConnectionTimings(), ServerOrder::Draw draw = ServerOrder::secureDraw);
    // Cancels, joins every thread of the connection and runs the disconnected script.
    ~Connection() override;

    void run();
    void wait();
    void cancel();
    bool isCancelled() const;
    // Returns whether the connection was cancelled before ms passed.
    bool conditionalSleep(std::chrono::milliseconds ms);
    bool waitForReconnect();
    // One attempt over the zone's servers; true after a completed login.
    bool connect();
    void stop(bool removePolicies, std::uint8_t type, const std::string& text);

    std::uint32_t id() const { return mId; }
    // The accessors below are safe from any thread, also while an attempt runs; the last
    // message, the server IP and the keep-alive HMAC are those of the latest attempt (none
    // before its first message, its server address or its verified fourth message).
    ConnectionInfo info() const;
    std::uint8_t lastMessage() const;
    std::uint32_t errorCode() const { return mErrorCode; }
    // The IP address the latest attempt resolved for its server; empty when none was.
    std::string serverIp() const;
    std::string serverName() const;
    std::string keepAliveHmac() const;
    // The gateways' access addresses the login's policies chose (network order).
    std::vector<AddressV4> gatewayAccessAddresses() const { return mPorts.policies->gatewayAccessAddresses(); }
    static std::mutex& runningConnectionMutex() { return runningConnectionMutex_; }

private:
    void runConnectionThread();
    void checkForceChangePIN();
    // Tries the servers in turn until one logs in or the connection is cancelled.
    bool connectToServers(const std::vector<Server>& servers);
    bool connectToServer(const Server& server);
    bool isServerConnected();
    bool setPraxPort();
    bool createSocket();
    bool authenticateUser(std::uint32_t serverId);
    void send();
    void closeSocket();
    // message: the one being handled when the exception came (a QR registration's text).
    void parseAuthenticationExceptionError(const Poco::Exception& exception, const Message& message);
    void log(spdlog::level::level_enum level, const std::string& text, std::uint32_t code = 0) const;
    // The server's address, resolved once per attempt (connection thread only).
    Poco::Net::SocketAddress makeServerSocketAddress();
    // Forgets the latest attempt's last message, server IP and keep-alive HMAC.
    void startAttemptState();
    // After a message is handled: the HMAC once the login is keyed, and the user id it gave.
    void recordHandled();
    std::uint8_t zone() const { return mInfo.zone.zoneNumber(); }

    static std::mutex runningConnectionMutex_;

    ConnectionInfo mInfo;
    bool mReconnect;
    ClientRunningMode mMode;
    ConnectionPorts mPorts;
    ReconnectSettings mReconnectSettings;
    ClientInfoSources mClientInfoSources;
    ConnectionTimings mTimings;
    ServerOrder::Draw mDraw;

    Poco::BasicFIFOBuffer<char> mOut;
    Poco::Net::StreamSocket mSocket;
    Poco::Net::SocketAddress mLocalAddress;
    std::optional<Poco::Net::SocketAddress> mResolved;
    Server mCurrentServer;
    LoginSession mSession;
    std::unique_ptr<AuthenticationProtocolClient> mAuth;
    std::unique_ptr<ConnectionMessageHandler> mHandler;
    std::uint32_t mErrorCode = 0;
    bool mPoliciesApplied = false;

    mutable std::mutex mCancelMutex;
    bool mCancelled = false;
    // Guards what other threads read of a running attempt: the zone record's user id and the
    // three values below. Held only for the copy, never while taking another lock.
    mutable std::mutex mStateMutex;
    std::uint8_t mLastMessage = 0;
    std::string mServerIp;
    std::string mKeepAliveHmac;
    std::mutex mMutex;
    std::uint32_t mId;
    std::thread mThread;
    std::thread mPolicyRemovalThread;
};
} // namespace quilox
