#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "clientinfo/ClientInfoSources.h"
#include "clientinfo/ClientRunningMode.h"
#include "login/Connection.h"
#include "connections/ConnectionPortsFactory.h"
#include "keepalive/KeepAlivePorts.h"
#include "connections/StopConnectionParams.h"
#include "Utilities/NonCopyable.h"

namespace quilox
{
class ConfigFile;

// The connections of all zones, one per zone login, and the side effects of stopping them.
// The map is only touched under the manager's mutex; a connection is taken out of it before it is
// stopped, and stopped and joined without the mutex, so a stop never waits for a login while
// holding the lock that login may need, and two stops never both destroy one connection.
class ConnectionManager : public ConnectionManagerPort,
                          public KeepAliveConnectionsPort,
                          public GatewayActivityPort,
                          public Utilities::NonCopyable
{
public:
    struct Setup
    {
        ClientRunningMode mode = ClientRunningMode::Console;
        std::shared_ptr<ConnectionPortsFactory> links;
        std::shared_ptr<CurrentToken> token;
        // Logs the current token out (a stop with logoutToken).
        std::function<void()> logoutToken;
        ClientInfoSources clientInfo;
        ConnectionTimings timings;
    };
    using LoginNotification = std::function<void(std::uint32_t userId, const std::string& serverIp)>;
    using LogoutNotification = std::function<void(std::uint8_t zone, std::uint32_t userId)>;

    ConnectionManager(ConfigFile& config, Setup setup);
    // Stops what is left.
    ~ConnectionManager() override;

    void onStartup();
    void connectToPrax();
    void createConnection(const ConnectionInfo& info, bool reconnect);
    void stopConnection(const StopConnectionParams& params);
    void stopConnections();
    void reconnect(std::uint8_t zone, std::uint32_t userId, bool reconnectFlag) override;
    void logout(std::uint8_t zone, std::uint32_t userId) override;
    // The first of the addresses that is one of the user's gateways goes to the tunnel service.
    void changeGatewayActivityStatus(std::uint32_t userId, const std::vector<AddressV4>& addresses,
                                     bool active) override;
    // The user id of the first connection of the zone; std::runtime_error when there is none.
    std::uint32_t findUserIDFromConnection(std::uint8_t zone);
    bool hasConnection(std::uint32_t userId);
    std::size_t connectionCount();

    void setLoginNotification(LoginNotification notification);
    void setLogoutNotification(LogoutNotification notification);

    void notifyLogin(std::uint32_t userId, const std::string& serverIp) override;
    bool isServerConnected(const std::string& serverIp, std::uint32_t connectionId) override;
    void setPraxPort(std::uint16_t port) override;
    void addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports) override;

private:
    using Connections = std::map<std::uint32_t, std::unique_ptr<Connection>>;
    // The first connection whose zone record holds the user id; call under the mutex.
    Connections::iterator findConnection(std::uint32_t userId);
    static StopConnectionParams keepAliveStop(std::uint8_t zone, std::uint32_t userId);
    ConnectionPorts portsFor(const ConnectionInfo& info);

    ConfigFile& mConfig;
    Setup mSetup;
    std::shared_ptr<TunnelServiceLink> mTunnel;
    std::shared_ptr<LogoutSender> mLogoutSender;
    std::mutex mMutex;
    // Serialises the calls into the tunnel link.
    std::mutex mTunnelMutex;
    Connections mConnections;
    LoginNotification mLoginNotification;
    LogoutNotification mLogoutNotification;
    bool mStopping = false;
};
} // namespace quilox
