/*
 * Runs the real keep-alive manager for a login test and records what it reports as text lines. The
 * constructor writes a configuration file, reads it back as settings, and builds the manager and
 * the session port around one shared time holder. The manager's callbacks come in through the two
 * port interfaces and go through add, which stores the line and may end the wait in finish. The
 * mutex guards the lines and the done flag.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clientinfo/ClientRunningMode.h"
#include "Config/ConfigFile.h"
#include "keepalive/KeepAliveManager.h"
#include "keepalive/KeepAliveSessionPort.h"
#include "keepalive/KeepAliveSettings.h"
#include "keepalive/KeepAlivePorts.h"

namespace quilox
{
namespace test
{
// The login driver's real keep-alive: the connection registers its user in a time holder whose
// second is shortened, the manager keeps it alive, and what it reports is written as lines.
class DriverKeepAlive : public KeepAliveConnectionsPort, public GatewayActivityPort
{
public:
    // A session port whose keep-alive half is the real one; the agent half does nothing here.
    class Session : public KeepAliveSessionPort
    {
    public:
        using KeepAliveSessionPort::KeepAliveSessionPort;
        void startContinuousHealthCheck(std::uint8_t) override {}
        void restartAgentService() override {}
    };

    DriverKeepAlive(std::chrono::milliseconds unit, std::uint16_t interval, std::uint16_t timeout,
                    const std::string& iniPath)
        : holder(std::make_shared<KeepAliveTimeHolder>(ClientRunningMode::Console, unit))
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before ConfigFile reads it.
        std::ofstream(iniPath) << "[KeepAlive]\nInterval=" << interval << "\nTimeout=" << timeout
                               << "\nNATKeepAliveEnable=false\nPort=0\n";
        ConfigFile config(std::wstring(iniPath.begin(), iniPath.end()));
        config.readOptions();
        settings = std::make_unique<KeepAliveSettings>(config);
        // The object passes itself as both ports, so callbacks land in the overrides below.
        manager = std::make_unique<KeepAliveManager>(*this, *this, holder, *settings);
        session = std::make_shared<Session>(holder, settings->port());
    }

    void logout(std::uint8_t zone, std::uint32_t userId) override
    {
        add("keepAliveLogout " + std::to_string(zone) + " " + std::to_string(userId));
    }
    void reconnect(std::uint8_t zone, std::uint32_t userId, bool) override
    {
        add("keepAliveReconnect " + std::to_string(zone) + " " + std::to_string(userId));
    }
    void changeGatewayActivityStatus(std::uint32_t userId, const std::vector<AddressV4>& addresses,
                                     bool active) override
    {
        std::string line = "gatewayActivity " + std::to_string(userId);
        for (const auto& address : addresses)
            line += " " + address.toString(AddressV4::Type::HostOrder);
        add(line + (active ? " active" : " inactive"));
    }

    // Waits for a lost user or a logout, then stops the workers; the lines in order.
    std::vector<std::string> finish(std::chrono::milliseconds wait, std::uint32_t userId)
    {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Without a logout or a reconnect the wait simply runs out, and the lines gathered so
            // far are still returned.
            ended.wait_for(lock, wait, [&] { return done; });
        }
        KeepAliveTimeHolder::UserInfo user;
        // The counts are copied out before the manager goes; a user no longer in the holder is
        // reported with zeros.
        const bool known = holder->findUser(userId, user);
        // Reset while the mutex is free, because a callback still running would need it in add.
        manager.reset();
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back("keepAliveCounts sent=" + std::to_string(known ? user.sent : 0) +
                        " received=" + std::to_string(known ? user.received : 0));
        return lines;
    }

    std::shared_ptr<KeepAliveTimeHolder> holder;
    std::unique_ptr<KeepAliveSettings> settings;
    std::unique_ptr<KeepAliveManager> manager;
    std::shared_ptr<Session> session;

private:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
        // Gateway activity is recorded but does not end the wait: "keepAliveLogout 1 1234" sets
        // done, "gatewayActivity 1234 active" does not.
        if (line.rfind("gatewayActivity", 0) != 0)
            done = true;
        ended.notify_all();
    }

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::vector<std::string> lines;
};
} // namespace test
} // namespace quilox
