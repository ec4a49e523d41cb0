/*
 * Runs one login on a thread of its own. The thread waits for its turn among all connections, then
 * takes the servers in drawn order: resolve, set the tunnel port, connect, and exchange messages
 * until the handler reports the last one. Failures leave a code in mErrorCode, which decides
 * whether another round follows. mMutex guards the session and is held even while a message is
 * awaited, so the cancel flag and the values read from outside have mutexes of their own. stop()
 * undoes what a login set up.
 */
#include "login/Connection.h"

#include <Poco/Net/DNS.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetException.h>

#include "Config/ErrorMessageTranslator.h"
#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "framing/MessageSender.h"
#include "handshake/NonceGenerator.h"
#include "handshake/SymmetricAuthenticationProtocolClient.h"
#include "tokens/TokenClientInfo.h"
#include "tokens/TokenPasswordGenerator.h"
#include "Utilities/Exceptions.h"
#include "Utilities/RandomRange.h"

namespace quilox
{
// Shared by all connections: one thread at a time makes its attempts, and it keeps the mutex
// through its reconnect waits until it returns.
std::mutex Connection::runningConnectionMutex_;

namespace
{
// Decides by the last error code whether another round makes sense. 110, set when connecting times
// out, is within 135 and is retried; 0, a round that failed without a code, is retried too; 284 is
// not.
bool isRetried(std::uint32_t code)
{
    return code == 768 || code == 769 || code == 770 || code <= 135;
}
} // namespace

Connection::Connection(const ConnectionInfo& info, bool reconnect, ClientRunningMode mode, ConnectionPorts ports,
                       ReconnectSettings reconnectSettings, bool ignoreAgentProblems,
                       ClientInfoSources clientInfoSources, ConnectionTimings timings, ServerOrder::Draw draw)
    : mInfo(info),
      mReconnect(reconnect),
      mMode(mode),
      mPorts(std::move(ports)),
      mReconnectSettings(reconnectSettings),
      mClientInfoSources(std::move(clientInfoSources)),
      mTimings(timings),
      mDraw(std::move(draw)),
      mOut(1024, true),
      mId(qcl::uniformRandomInRange<std::uint32_t>(0, 2147483647))
{
    mSession.zone = mInfo.zone.zoneNumber();
    mSession.userId = mInfo.zone.userId();
    mSession.mode = mode;
    mSession.ignoreAgentProblems = ignoreAgentProblems;
}

// Cancelling comes before waiting, so that the join does not last as long as a login. Both threads
// must be joined before their members go, because destroying a joinable std::thread terminates the
// program.
Connection::~Connection()
{
    cancel();
    wait();
    if (mPolicyRemovalThread.joinable())
        mPolicyRemovalThread.join();
    if (mMode == ClientRunningMode::Normal)
    {
        try
        {
            mPorts.dnsScripts->runScript(DnsScriptPort::Script::Disconnected);
        }
        catch (const std::exception& e)
        {
            // An exception that left the destructor would terminate the program, so a failing
            // script is only logged.
            log(spdlog::level::err, e.what());
        }
    }
    // The handler was built on a reference to *mAuth, so it goes first.
    mHandler.reset();
    mAuth.reset();
}

void Connection::log(spdlog::level::level_enum level, const std::string& text, std::uint32_t code) const
{
    writeLogLine(level, Loggable::message(text, mSession.userId, code, zone()));
}

// To be called once: assigning over a thread that is still joinable terminates the program.
void Connection::run()
{
    mThread = std::thread([this] { runConnectionThread(); });
}

// Returns at once on the connection's own thread, which cannot join itself.
void Connection::wait()
{
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
        mThread.join();
}

// Sets the flag without touching mMutex, which the login thread may hold for as long as it waits
// for a message. The thread sees the flag at its next check; no method here sets it back, so a
// cancelled connection stays cancelled.
void Connection::cancel()
{
    {
        std::lock_guard<std::mutex> lock(mCancelMutex);
        mCancelled = true;
    }
    // A thread waiting on the user's second-factor answer holds the connection mutex.
    if (mPorts.mfa)
        mPorts.mfa->cancelQuestions();
}

bool Connection::isCancelled() const
{
    std::lock_guard<std::mutex> lock(mCancelMutex);
    return mCancelled;
}

// Returns true when cancelled and false when the full time has passed. It sleeps in steps so that
// a cancel is noticed within one of them: 250 ms with a step of 100 would be slept as 100, 100 and
// 50.
bool Connection::conditionalSleep(std::chrono::milliseconds ms)
{
    const auto end = std::chrono::steady_clock::now() + ms;
    while (!isCancelled())
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(mTimings.sleepStep, end - now));
    }
    return true;
}

// Draws a new wait between the two limits each time. Like conditionalSleep(), it returns true when
// cancelled.
bool Connection::waitForReconnect()
{
    const auto wait = qcl::uniformRandomInRange<long long>(mTimings.reconnectWaitMin.count(),
                                                          mTimings.reconnectWaitMax.count());
    return conditionalSleep(std::chrono::milliseconds(wait));
}

// This and the getters below take mStateMutex, not mMutex, so they do not block while a login
// waits for the server.
ConnectionInfo Connection::info() const
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mInfo;
}

std::uint8_t Connection::lastMessage() const
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mLastMessage;
}

std::string Connection::serverIp() const
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mServerIp;
}

std::string Connection::keepAliveHmac() const
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mKeepAliveHmac;
}

// Clears what the last server left, so the getters do not report its address or key material
// during the next attempt.
void Connection::startAttemptState()
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    mLastMessage = 0;
    mServerIp.clear();
    mKeepAliveHmac.clear();
}

void Connection::recordHandled()
{
    // The session MAC key is the login's from the verified fourth message on; the user id the
    // HMAC covers is the one that message gave.
    const bool keyed = mHandler->state().isAuthenticated();
    // Worked out before the lock is taken, which keeps mStateMutex held only for the copying.
    std::string hmac = keyed ? mHandler->keepAliveHmac() : std::string();
    std::lock_guard<std::mutex> lock(mStateMutex);
    if (keyed)
        mKeepAliveHmac = std::move(hmac);
    mInfo.zone.setUserId(mSession.userId);
}

void Connection::runConnectionThread()
{
    // A connection cancelled while another one's attempt runs does not wait for that attempt.
    std::unique_lock<std::mutex> attempt(runningConnectionMutex_, std::defer_lock);
    // Polls instead of blocking on the mutex, since a blocked lock could not see a cancel.
    while (!attempt.try_lock())
        if (conditionalSleep(mTimings.sleepStep))
            return;
    try
    {
        UserInterfaceMessage::connecting(zone());
        if (mReconnect)
        {
            log(spdlog::level::info, "Waiting for reconnect . . .");
            if (waitForReconnect())
                return;
        }
        if (isCancelled())
            return;
        if (mMode == ClientRunningMode::Normal)
            mPorts.dnsScripts->runScript(DnsScriptPort::Script::PreConnect);
        while (!isCancelled())
        {
            // Asked anew before each round; the exception ends the thread through the handlers
            // below.
            checkForceChangePIN();
            // Returning on success also releases the attempt mutex to the next connection.
            if (connect())
                return;
            // retry() is asked only when the code allows another round.
            if (!(isRetried(mErrorCode) && mReconnectSettings.retry()))
            {
                UserInterfaceMessage::disconnected(zone());
                return;
            }
            if (isCancelled())
                return;
            // Takes back what the failed round set up, such as policies and DNS entries, before
            // the next one starts. Type 0 matches none of the special cases in stop().
            stop(true, 0, std::string());
            log(spdlog::level::info, "Waiting for reconnect . . .");
            if (waitForReconnect())
                return;
        }
    }
    catch (const Poco::Exception& e)
    {
        // Poco::Exception derives from std::exception, so this handler has to stand before the
        // general one.
        writeLogLine(spdlog::level::err, Loggable::message(e, mSession.userId, zone()));
        UserInterfaceMessage::disconnected(zone());
    }
    catch (const std::exception& e)
    {
        log(spdlog::level::err, std::string("Connection stopped: ") + e.what());
        UserInterfaceMessage::disconnected(zone());
    }
    catch (...)
    {
        // Nothing may leave the thread function: an exception that did would terminate the
        // program.
        log(spdlog::level::err, "Connection stopped by an unknown failure.");
        UserInterfaceMessage::disconnected(zone());
    }
}

void Connection::checkForceChangePIN()
{
    std::lock_guard<std::recursive_mutex> lock(mPorts.token->getMutex());
    if (mPorts.token->getForceChangePin())
        throw ForceChangePinException();
}

bool Connection::connect()
{
    const auto servers = ServerOrder::order(mInfo, mDraw);
    if (servers.empty())
        throw ServerNotFoundException();
    // Reset once per round, not per server. If the first server sets 110 and the second sets 284,
    // the round ends with 284 and is not retried.
    mErrorCode = 0;
    if (!connectToServers(servers))
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    // A cancel can arrive between the last message and this lock; the login is then not announced.
    if (isCancelled())
        return false;
    mPorts.manager->notifyLogin(mSession.userId, mSession.serverIp);
    UserInterfaceMessage::connected(zone(), mSession.userId, mSession.serverIp, serverName());
    return true;
}

bool Connection::connectToServers(const std::vector<Server>& servers)
{
    for (const auto& server : servers)
    {
        if (isCancelled())
            return false;
        if (connectToServer(server))
            return true;
    }
    return false;
}

// The steps depend on their order. isServerConnected() fills in the address and names that the
// later steps use, and the first step that fails leaves the rest undone.
bool Connection::connectToServer(const Server& server)
{
    {
        // Held for the assignment only: each step below locks mMutex itself, and a std::mutex
        // cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(mMutex);
        mCurrentServer = server;
    }
    if (!isServerConnected() || !setPraxPort() || !createSocket())
        return false;
    if (!authenticateUser(server.serverId()))
        return false;
    if (mMode == ClientRunningMode::Normal)
        mPorts.dnsScripts->runScript(DnsScriptPort::Script::Connected);
    return true;
}

Poco::Net::SocketAddress Connection::makeServerSocketAddress()
{
    // Resolved once per server, so the socket connects to the very address that was checked for an
    // existing connection, even if a host name has several.
    if (mResolved)
        return *mResolved;
    const auto& bytes = mCurrentServer.bytes();
    switch (mCurrentServer.addressKind())
    {
    case Server::IPv4:
        // The address starts at byte 39 of the server's record: an IPv4 address fills bytes 39 to
        // 42, an IPv6 address 39 to 54.
        mResolved = Poco::Net::SocketAddress(Poco::Net::IPAddress(&bytes[39], 4), kServerPort);
        break;
    case Server::IPv6:
        mResolved = Poco::Net::SocketAddress(Poco::Net::IPAddress(&bytes[39], 16), kServerPort);
        break;
    case Server::HostName:
        mResolved = Poco::Net::SocketAddress(mCurrentServer.addressText(), kServerPort);
        break;
    default:
        throw Poco::InvalidArgumentException("Unknown server address kind");
    }
    return *mResolved;
}

// Gives the name as configured, without a lookup: a host name stays a host name, while an IP
// address becomes text. Unlike makeServerSocketAddress(), it does not throw on an unknown kind.
std::string Connection::serverName() const
{
    const auto& bytes = mCurrentServer.bytes();
    switch (mCurrentServer.addressKind())
    {
    case Server::IPv4:
        return Poco::Net::IPAddress(&bytes[39], 4).toString();
    case Server::IPv6:
        return Poco::Net::IPAddress(&bytes[39], 16).toString();
    default:
        return mCurrentServer.addressText();
    }
}

// True means that the server may be tried: its address is resolved and the manager reports no
// connection to it. This is the opposite of what the manager's method of the same name returns.
bool Connection::isServerConnected()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (isCancelled())
        return false;
    startAttemptState();
    mResolved.reset();
    try
    {
        mSession.serverIp = makeServerSocketAddress().host().toString();
    }
    catch (const Poco::Exception& e)
    {
        writeLogLine(spdlog::level::err, Loggable::message(e, mSession.userId, zone()));
        // Far above 135 in the unsigned comparison of isRetried(), so an address that cannot be
        // resolved does not cause another round unless a later server sets a different code.
        mErrorCode = 4294967294u;
        return false;
    }
    {
        std::lock_guard<std::mutex> state(mStateMutex);
        mServerIp = mSession.serverIp;
    }
    mSession.serverName = serverName();
    if (mPorts.manager->isServerConnected(mSession.serverIp, mId))
    {
        log(spdlog::level::err, Loggable::format("You are already connected to %s.", mSession.serverName));
        return false;
    }
    return true;
}

bool Connection::setPraxPort()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (isCancelled())
        return false;
    try
    {
        std::uint16_t port = mCurrentServer.tunnelPort();
        // Port 0 in the server's entry means that it names none. With a default of 5000, both the
        // session and the manager would get 5000.
        if (port == 0)
            port = mPorts.tunnel->defaultPraxPort();
        mSession.tunnelPort = port;
        mPorts.manager->setPraxPort(port);
        return true;
    }
    catch (const Poco::Exception& e)
    {
        writeLogLine(spdlog::level::err, Loggable::message(e, mSession.userId, zone()));
        mErrorCode = static_cast<std::uint32_t>(e.code());
        return false;
    }
}

bool Connection::createSocket()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (isCancelled())
        return false;
    log(spdlog::level::info, Loggable::format("Connecting to %s . . .", mSession.serverName));
    try
    {
        // A new socket for each server, because the last one was closed.
        mSocket = Poco::Net::StreamSocket();
        mSocket.connect(makeServerSocketAddress(),
                        Poco::Timespan(std::chrono::duration_cast<std::chrono::microseconds>(mTimings.connectTimeout).count()));
        mSocket.setReceiveTimeout(
            Poco::Timespan(std::chrono::duration_cast<std::chrono::microseconds>(mTimings.receiveTimeout).count()));
        return true;
    }
    catch (const Poco::TimeoutException&)
    {
        log(spdlog::level::err, Loggable::format("Connecting to %s timed out.", mSession.serverName), 110);
        // Set by hand so that isRetried() accepts a timeout, whatever code the exception carries.
        mErrorCode = 110;
    }
    catch (const Poco::Exception& e)
    {
        log(spdlog::level::err, ErrorMessageTranslator(e), static_cast<std::uint32_t>(e.code()));
        mErrorCode = static_cast<std::uint32_t>(e.code());
    }
    closeSocket();
    return false;
}

// Can be called in any state, also from a catch handler: a failed shutdown does not keep the
// socket from being closed, and neither failure reaches the caller.
void Connection::closeSocket()
{
    try
    {
        mSocket.shutdown();
    }
    catch (const Poco::Exception&)
    {
        // Not connected, or already shut down.
    }
    try
    {
        mSocket.close();
    }
    catch (const Poco::Exception&)
    {
    }
}

void Connection::send()
{
    sendBuffered(mSocket, mOut, [this] { return isCancelled(); });
}

// Logs in on the connected socket. It returns false after a Poco failure or a cancel, and the
// caller goes on to the next server unless the connection is cancelled; other exceptions pass
// through and end the thread.
bool Connection::authenticateUser(std::uint32_t serverId)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHandler.reset();
        mAuth.reset();
        mPoliciesApplied = false;
    }
    // Nothing a failed attempt left unsent goes to the next server.
    mOut.drain(mOut.used());
    // The message being handled; a failure hands it on (a QR registration's text).
    Message message;
    try
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mLocalAddress = mSocket.address();
            mSession.localIp = mLocalAddress.host().toString();
            const Poco::Net::IPAddress localHost = mLocalAddress.host();
            const auto* raw = static_cast<const unsigned char*>(localHost.addr());
            mSession.localIpNumber = mLocalAddress.family() == Poco::Net::SocketAddress::IPv4
                                         ? (std::uint32_t{raw[0]} << 24 | std::uint32_t{raw[1]} << 16 |
                                            std::uint32_t{raw[2]} << 8 | raw[3])
                                         : 0;
            std::lock_guard<std::recursive_mutex> tokenLock(mPorts.token->getMutex());
            log(spdlog::level::info, Loggable::format("Token Name = %s, Token Type = %s, IP Address = %s",
                                                      mPorts.token->name(), mPorts.token->typeText(),
                                                      mSession.localIp));
        }
        const bool certificate = mInfo.authenticationType == ConnectionInfo::kCertificate;
        const std::uint16_t keepAlivePort = mPorts.session->keepAlivePort();
        const std::uint8_t driverType = mPorts.tunnel->getDriverType();
        if (certificate)
        {
            if (!mPorts.certificate)
                throw Poco::NotImplementedException("Certificate login is not available");
            mAuth = mPorts.certificate->createClient(
                mOut, mSession.userId, serverId, zone(),
                std::make_unique<GeneralClientInfo>(mMode, mSession.localIp, mSession.serverIp, keepAlivePort,
                                                    driverType, mClientInfoSources));
        }
        else
        {
            mAuth = std::make_unique<SymmetricAuthenticationProtocolClient>(
                mOut, mSession.userId, serverId,
                std::make_unique<TokenClientInfo>(mMode, mSession.localIp, mSession.serverIp, keepAlivePort,
                                                  driverType, mClientInfoSources, mPorts.token),
                std::make_unique<TokenPasswordGenerator>(mPorts.token, zone()), std::make_unique<NonceGenerator>());
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // The handler works on this connection's session, ports and buffer by way of send(),
            // so it is built after mAuth.
            mHandler = std::make_unique<ConnectionMessageHandler>(mSession, mPorts, *mAuth, mOut,
                                                                  [this] { send(); }, certificate);
            if (isCancelled())
            {
                closeSocket();
                return false;
            }
            // The client speaks first; the loop below only answers.
            mHandler->sendAuthenticationMessage1();
        }
        MessageReceiver receiver(mTimings.receiveDeadline);
        for (;;)
        {
            if (isCancelled())
            {
                closeSocket();
                return false;
            }
            std::lock_guard<std::mutex> lock(mMutex);
            // Asked again because the cancel may have come while this thread waited for mMutex.
            if (isCancelled())
            {
                closeSocket();
                return false;
            }
            // Emptied before each receive, so that a failure while reading does not hand the
            // previous message to the error handling.
            message = Message();
            // While the second factor is open, the exchange waits on the user, so it has a time
            // limit of its own.
            receiver.setDeadline(mHandler->secondFactorOpen() ? mTimings.secondFactorWait : mTimings.receiveDeadline);
            if (!receiver.receive(mSocket, message, mHandler->receiveKey(), [this] { return isCancelled(); }))
            {
                closeSocket();
                return false;
            }
            const auto type = static_cast<std::uint8_t>(message.getType());
            {
                // Before the handling, which may acknowledge the message.
                std::lock_guard<std::mutex> state(mStateMutex);
                // Has a lock of its own, because lastMessage() does not take mMutex.
                mLastMessage = type;
            }
            bool final = false;
            try
            {
                final = mHandler->handle(message);
            }
            catch (...)
            {
                // The handler may have applied policies before it threw. Without this line stop()
                // would not know that there is something to remove.
                mPoliciesApplied = mHandler->policiesApplied();
                recordHandled();
                throw;
            }
            mPoliciesApplied = mHandler->policiesApplied();
            recordHandled();
            if (mPorts.user)
                mPorts.user->setUserId(mSession.userId);
            if (final)
                break;
        }
        // The socket serves the login alone and is closed after a success as well.
        closeSocket();
        return !isCancelled();
    }
    catch (const Poco::Exception& e)
    {
        mErrorCode = static_cast<std::uint32_t>(e.code());
        closeSocket();
        parseAuthenticationExceptionError(e, message);
        return false;
    }
    catch (const std::exception&)
    {
        // Ends the thread in order (runConnectionThread); the socket goes first.
        closeSocket();
        throw;
    }
}

// Logs the failure and decides how far it reaches. Codes that call cancel() end the whole
// connection, so no other server is tried; 284 and the codes under default leave the remaining
// servers their turn. It runs after mMutex has been released.
void Connection::parseAuthenticationExceptionError(const Poco::Exception& exception, const Message& message)
{
    const auto code = static_cast<std::uint32_t>(exception.code());
    const std::string text = ErrorMessageTranslator(exception);
    switch (code)
    {
    case 256:
    case 775:
        cancel();
        log(spdlog::level::err, text, code);
        UserInterfaceMessage::disconnected(zone());
        break;
    case 258:
        cancel();
        log(spdlog::level::err, text, code);
        UserInterfaceMessage::disconnected(zone());
        UserInterfaceMessage::showChangePinDialog();
        break;
    case 284:
        UserInterfaceMessage::alarm("health_check", "Operating System is incompatible.");
        log(spdlog::level::err, "Operating System is incompatible.", code);
        break;
    case 304:
        cancel();
        log(spdlog::level::err, text, code);
        break;
    case 307:
        cancel();
        log(spdlog::level::err, text, code);
        UserInterfaceMessage::disconnected(zone());
        // The user scans the code to register; a code that cannot be shown leaves the login's
        // end as it is.
        try
        {
            mPorts.mfa->mfaRegisterPhoneByQrCodeMessage(message);
        }
        catch (const Poco::Exception& e)
        {
            log(spdlog::level::err, e.message().empty() ? e.displayText() : e.message());
        }
        catch (const std::exception& e)
        {
            log(spdlog::level::err, e.what());
        }
        break;
    default:
        log(spdlog::level::err, text, code);
        break;
    }
}

// Ends the user's session and undoes the login's effects. It waits for mMutex, which a running
// login holds while it waits for a message, so a caller that wants a quick end cancels first. The
// connection's own thread also calls it between rounds.
void Connection::stop(bool removePolicies, std::uint8_t type, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPorts.session->deleteUser(mSession.userId);
    if (removePolicies && mPoliciesApplied)
    {
        // An earlier removal has to finish first, since assigning over a joinable thread
        // terminates the program.
        if (mPolicyRemovalThread.joinable())
            mPolicyRemovalThread.join();
        // The thread gets copies and shares the tunnel port, so it neither reads the connection's
        // fields nor needs mMutex, which stop() still holds.
        auto tunnel = mPorts.tunnel;
        const std::uint8_t zoneNumber = zone();
        const std::uint32_t userId = mSession.userId;
        mPolicyRemovalThread = std::thread([tunnel, zoneNumber, userId] {
            try
            {
                tunnel->removeUserPolicies(zoneNumber);
            }
            catch (const PraxException& e)
            {
                writeLogLine(spdlog::level::err, Loggable::message(e, userId, zoneNumber));
            }
            catch (const std::exception& e)
            {
                writeLogLine(spdlog::level::err, std::string("Removing the zone's policies failed: ") + e.what());
            }
            catch (...)
            {
                writeLogLine(spdlog::level::err, "Removing the zone's policies failed.");
            }
        });
        // Cleared so that a second stop() does not remove the same policies again.
        mPoliciesApplied = false;
    }
    try
    {
        mPorts.dnsScripts->removeAppliedDnses(mSession.localIpNumber);
    }
    catch (const AgentNoResponseException& e)
    {
        // A silent agent does not hold up the close: the failure is logged and the steps below
        // still run.
        writeLogLine(spdlog::level::err, Loggable::message(e, mSession.userId, zone()));
        if (mMode == ClientRunningMode::Service)
            mPorts.session->restartAgentService();
        log(spdlog::level::info,
            Loggable::format("Error on apply %s command, And the close mechanism was ignored.", "DNS removal"));
    }
    if (serverName() != "0.0.0.0" && type == 29)
        log(spdlog::level::info, Loggable::format("Disconnected from %s.", mSession.serverName));
    // For this type the text is logged as an error and the continuous check is left as it is.
    if (type == 39)
    {
        log(spdlog::level::err, text);
        return;
    }
    try
    {
        mPorts.healthCheck->stopContinuousCheck();
    }
    catch (const std::runtime_error& e)
    {
        // Failing to stop the check does not fail the close, so it leaves only a trace line.
        log(spdlog::level::trace, e.what());
    }
}

} // namespace quilox
