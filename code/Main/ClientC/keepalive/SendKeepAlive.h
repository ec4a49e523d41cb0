#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Config/Loggable.h"
#include "keepalive/IntervalLoop.h"
#include "keepalive/KeepAliveSocket.h"
#include "keepalive/KeepAliveTimeHolder.h"

namespace quilox
{
// Sends each registered user's keep-alive to its server every interval and reports a user lost
// once the time-out passed without an answer. Its thread runs from construction to stop().
class SendKeepAlive : public Loggable
{
public:
    using UserNotification = std::function<void(std::uint8_t zone, std::uint32_t userId)>;
    static constexpr std::uint16_t kServerPort = 893;

    // With start false no thread runs; passes are made with checkAliveUserPriodically().
    SendKeepAlive(std::shared_ptr<KeepAliveSocket> socket, std::shared_ptr<KeepAliveTimeHolder> holder,
                  UserNotification reconnect, std::uint16_t serverPort = kServerPort, bool start = true);
    ~SendKeepAlive() override;

    void stop();
    // One pass over all users: the loop runs it every interval.
    void checkAliveUserPriodically();
    void sendLogoutMessage(std::uint32_t userId, const std::string& hmac, const std::string& serverIp,
                           Message::Type type, const std::string& reasonText);

private:
    void sendAKeepAlive(const KeepAliveTimeHolder::UserInfo& user);

    std::shared_ptr<KeepAliveSocket> mSocket;
    std::shared_ptr<KeepAliveTimeHolder> mHolder;
    UserNotification mReconnect;
    const std::uint16_t mServerPort;
    std::unique_ptr<IntervalLoop> mLoop;
};
} // namespace quilox
