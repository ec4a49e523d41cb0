/*
 * Keeps the running connections in a map keyed by connection id, finds them by user id or zone
 * with a linear scan, and carries out their creation, stop, reconnect and logout. Every removal
 * goes through stopConnection, which takes the entry out under mMutex and does the slow work
 * unlocked. mMutex guards the map, the stopping flag and the notifications; mTunnelMutex guards
 * calls into the tunnel service. No method here takes one of the two while holding the other, and
 * neither is recursive.
 */
#include "connections/ConnectionManager.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <Poco/Exception.h>

#include "Config/ConfigFile.h"
#include "Config/Loggable.h"
#include "login/ReconnectSettings.h"
#include "notices/UserInterfaceMessage.h"

namespace quilox
{
namespace
{
using Lock = std::lock_guard<std::mutex>;
}

// The last two members are fetched through mSetup.links, so links must be set and mSetup must stay
// declared before them. The config is held by reference and has to outlive the manager.
ConnectionManager::ConnectionManager(ConfigFile& config, Setup setup)
    : mConfig(config),
      mSetup(std::move(setup)),
      mTunnel(mSetup.links->tunnelService()),
      mLogoutSender(mSetup.links->logoutSender())
{
}

ConnectionManager::~ConnectionManager()
{
    {
        Lock lock(mMutex);
        // Set before the map is drained: a createConnection that gets the mutex later throws, and
        // one that got it earlier is already in the map and is stopped below.
        mStopping = true;
    }
    // An exception leaving a destructor would end the process.
    try
    {
        stopConnections();
    }
    catch (const std::exception& e)
    {
        Loggable::printLogInFile(spdlog::level::err, std::string("Stopping the connections failed: ") + e.what());
    }
}

void ConnectionManager::onStartup() { connectToPrax(); }

void ConnectionManager::connectToPrax()
{
    Lock lock(mTunnelMutex);
    mTunnel->connect();
}

ConnectionPorts ConnectionManager::portsFor(const ConnectionInfo& info)
{
    // The self pointer below uses the aliasing constructor with an empty owner: it points at this
    // manager but counts no references, so it neither deletes the manager nor keeps it alive.
    auto& links = *mSetup.links;
    // The manager outlives its connections: they hold it without owning it.
    std::shared_ptr<ConnectionManagerPort> self(std::shared_ptr<void>(), this);
    // One record shared by the connection and all its links, so a user id the login sets later is
    // seen by each of them.
    auto user = std::make_shared<ConnectionUser>(info.zone.userId());
    return ConnectionPorts{self,
                           links.tunnel(info, user),
                           links.clientOptions(info, user),
                           links.healthCheck(info, user),
                           links.policies(info, user),
                           links.dnsScripts(info, user),
                           links.mfa(info, user),
                           links.session(info, user),
                           mSetup.token,
                           links.certificateLogin(info, user),
                           user};
}

void ConnectionManager::createConnection(const ConnectionInfo& info, bool reconnect)
{
    // Built before the mutex is taken, so the link factory and the config reads run unlocked. The
    // lock is declared after the connection, so a throw below releases the mutex before the
    // connection is destroyed.
    auto connection = std::make_unique<Connection>(
        info, reconnect, mSetup.mode, portsFor(info), ReconnectSettings::fromConfig(mConfig, mSetup.mode),
        mConfig.getBoolValue("Watchdog_Option", "IgnoreAgentProblems", false), mSetup.clientInfo, mSetup.timings);
    Lock lock(mMutex);
    if (mStopping)
        throw Poco::IllegalStateException("The client is stopping; no new connection is made.");
    // Run and insertion happen under one lock: a stop finds the connection either not at all or
    // already running, and if run throws, nothing is added to the map.
    connection->run();
    const auto id = connection->id();
    mConnections[id] = std::move(connection);
}

ConnectionManager::Connections::iterator ConnectionManager::findConnection(std::uint32_t userId)
{
    // The map is ordered by connection id, so of several connections with the same user the one
    // with the lowest id wins.
    for (auto it = mConnections.begin(); it != mConnections.end(); ++it)
        if (it->second->info().zone.userId() == userId)
            return it;
    return mConnections.end();
}

void ConnectionManager::stopConnection(const StopConnectionParams& params)
{
    // Sent before the lookup, so the user interface gets the notice even when the user has no
    // connection.
    if (params.type == 39)
        UserInterfaceMessage::changeUiStateToDisconnected(params.zone);
    std::unique_ptr<Connection> connection;
    bool others = false;
    {
        // Whoever erases the entry owns the stop. A second stop of the same user finds nothing and
        // returns, skipping the policy removal and the token logout as well.
        Lock lock(mMutex);
        const auto it = findConnection(params.userId);
        if (it == mConnections.end())
            return;
        connection = std::move(it->second);
        mConnections.erase(it);
        // Taken after the erase. With two connections the first stop sees true and can remove just
        // its user's policies; the last sees false, and removeAllPolicies below covers it.
        others = !mConnections.empty();
    }
    // Read from the latest attempt, which may still run: the logout goes first, then the cancel.
    const auto last = connection->lastMessage();
    // By these bounds 24 and 30 send nothing, while 25 and 31 do.
    if (params.sendLogout && last > 24 && last != 30)
    {
        // A Poco failure to send is only logged, so the connection is still cancelled and joined
        // below.
        try
        {
            mLogoutSender->sendLogout(params.userId, connection->keepAliveHmac(), connection->serverIp(), params.type,
                                      params.logoutReason);
        }
        catch (const Poco::Exception& e)
        {
            Loggable::printLogInFile(spdlog::level::info,
                                     Loggable::format("Unable to resolve server name[%s]", e.displayText()));
        }
    }
    // Kept for the log line, which is written after the connection is gone.
    const auto id = connection->id();
    connection->cancel();
    // No lock of the manager's here: the connection may hold its own mutex while it calls into
    // the manager (setPraxPort), and stop takes that mutex.
    connection->stop(params.removePolicies && others, params.type, params.message);
    connection->wait();
    connection.reset();
    writeLogLine(spdlog::level::trace,
                 Loggable::message(Loggable::format("Completely stop and erase Connection with id [%s].", id),
                                   params.userId, 0, params.zone));
    bool empty = false;
    {
        // Looked up again, since connections may have come or gone during the wait. Two
        // overlapping stops of the last two connections can both find the map empty and both clear
        // the policies.
        Lock lock(mMutex);
        empty = mConnections.empty();
    }
    if (empty)
    {
        Lock tunnel(mTunnelMutex);
        mTunnel->removeAllPolicies();
    }
    if (params.logoutToken && mSetup.logoutToken)
        mSetup.logoutToken();
}

void ConnectionManager::stopConnections()
{
    for (;;)
    {
        // Only the ids are copied under the lock, because stopConnection locks mMutex itself. If
        // another thread stops this connection first, that call returns early and the loop looks
        // again.
        StopConnectionParams params;
        {
            Lock lock(mMutex);
            if (mConnections.empty())
                return;
            const auto info = mConnections.begin()->second->info();
            params.zone = info.zone.zoneNumber();
            params.userId = info.zone.userId();
        }
        // Sent here because stopConnection sends this notice only for type 39, and this stop has
        // type 29.
        UserInterfaceMessage::changeUiStateToDisconnected(params.zone);
        params.sendLogout = true;
        params.type = 29;
        stopConnection(params);
    }
}

// The stop of a reconnect or a logout: the user's policies go, no logout datagram.
StopConnectionParams ConnectionManager::keepAliveStop(std::uint8_t zone, std::uint32_t userId)
{
    // The type stays 29, so stopConnection sends no notice and each caller sends its own
    // afterwards.
    StopConnectionParams params;
    params.zone = zone;
    params.userId = userId;
    params.removePolicies = true;
    return params;
}

void ConnectionManager::reconnect(std::uint8_t zone, std::uint32_t userId, bool reconnectFlag)
{
    ConnectionInfo info;
    {
        Lock lock(mMutex);
        const auto it = findConnection(userId);
        if (it == mConnections.end())
        {
            // The session link is made and called with mMutex held, so neither call may come back
            // into a manager method that locks it.
            ConnectionInfo gone;
            gone.zone.setZoneNumber(zone);
            gone.zone.setUserId(userId);
            mSetup.links->session(gone, std::make_shared<ConnectionUser>(userId))->deleteUser(userId);
            return;
        }
        // Copied because the stop destroys the connection that holds it.
        info = it->second->info();
    }
    stopConnection(keepAliveStop(zone, userId));
    UserInterfaceMessage::changeUiStateToReconnected(zone);
    if (mSetup.mode == ClientRunningMode::WithoutAgent)
        std::this_thread::sleep_for(
            std::chrono::milliseconds(mConfig.getUint32Value("Session", "StartInterval", 100)));
    // Throws if the manager began stopping in the meantime.
    createConnection(info, reconnectFlag);
}

void ConnectionManager::logout(std::uint8_t zone, std::uint32_t userId)
{
    stopConnection(keepAliveStop(zone, userId));
    UserInterfaceMessage::changeUiStateToDisconnected(zone);
}

void ConnectionManager::changeGatewayActivityStatus(std::uint32_t userId, const std::vector<AddressV4>& addresses,
                                                    bool active)
{
    std::vector<AddressV4> gateways;
    {
        Lock lock(mMutex);
        const auto it = findConnection(userId);
        if (it == mConnections.end())
        {
            writeLogLine(spdlog::level::err,
                         std::string("Cant find any connection to change gateway activity status."));
            return;
        }
        gateways = it->second->gatewayAccessAddresses();
    }
    for (const auto& address : addresses)
    {
        // The caller's order decides, and the port counts in the match: a gateway on port 4503 is
        // not matched by the same IP with 4504.
        if (std::find(gateways.begin(), gateways.end(), address) != gateways.end())
        {
            Lock tunnel(mTunnelMutex);
            mTunnel->changeGatewayActivityStatus(address, active);
            return;
        }
    }
    writeLogLine(spdlog::level::err,
                 std::string("Cant find gateway access address to change gateway activity status."));
}

std::uint32_t ConnectionManager::findUserIDFromConnection(std::uint8_t zone)
{
    {
        Lock lock(mMutex);
        for (const auto& entry : mConnections)
        {
            const auto info = entry.second->info();
            if (info.zone.zoneNumber() == zone)
                return info.zone.userId();
        }
    }
    throw std::runtime_error(
        "Didn't disconnected because zone number [" + std::to_string(zone) + "] is invalid .");
}

bool ConnectionManager::hasConnection(std::uint32_t userId)
{
    Lock lock(mMutex);
    return findConnection(userId) != mConnections.end();
}

std::size_t ConnectionManager::connectionCount()
{
    Lock lock(mMutex);
    return mConnections.size();
}

void ConnectionManager::setLoginNotification(LoginNotification notification)
{
    Lock lock(mMutex);
    mLoginNotification = std::move(notification);
}

void ConnectionManager::setLogoutNotification(LogoutNotification notification)
{
    Lock lock(mMutex);
    mLogoutNotification = std::move(notification);
}

void ConnectionManager::notifyLogin(std::uint32_t userId, const std::string& serverIp)
{
    LoginNotification notification;
    {
        // Copied so that the callback runs unlocked and may call the manager itself.
        Lock lock(mMutex);
        notification = mLoginNotification;
    }
    if (notification)
        notification(userId, serverIp);
}

bool ConnectionManager::isServerConnected(const std::string& serverIp, std::uint32_t connectionId)
{
    // Each connection's address as its own attempt resolved it: nothing is resolved here, so
    // another zone's name that does not resolve stays that zone's failure.
    Lock lock(mMutex);
    // The asking connection is skipped by id, or it would find its own address in use.
    for (const auto& entry : mConnections)
        if (entry.first != connectionId && entry.second->serverIp() == serverIp)
            return true;
    return false;
}

void ConnectionManager::setPraxPort(std::uint16_t port)
{
    // mMutex stays out of this path: a connection may call in holding its own mutex, while other
    // methods here call into connections holding mMutex.
    Lock tunnel(mTunnelMutex);
    mTunnel->setPraxPort(port);
}

void ConnectionManager::addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports)
{
    Lock tunnel(mTunnelMutex);
    mTunnel->addGatewaysPredefinedPolicies(ports);
}
} // namespace quilox
