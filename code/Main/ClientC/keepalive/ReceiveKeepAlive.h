#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Config/Loggable.h"
#include "keepalive/KeepAliveSocket.h"
#include "keepalive/KeepAliveTimeHolder.h"
#include "framing/Message.h"
#include "System/AddressV4.h"

namespace quilox
{
// The server's datagrams: keep-alive answers, administrator broadcasts, logouts and gateway
// activity. Only datagrams from the server address of a registered user are read.
class ReceiveKeepAlive : public Loggable
{
public:
    using UserNotification = std::function<void(std::uint8_t zone, std::uint32_t userId)>;
    using GatewayNotification =
        std::function<void(std::uint32_t userId, const std::vector<AddressV4>& addresses, bool active)>;

    explicit ReceiveKeepAlive(std::shared_ptr<KeepAliveTimeHolder> holder);

    void setLogoutNotification(UserNotification notification) { mLogout = std::move(notification); }
    void setReconnectNotification(UserNotification notification) { mReconnect = std::move(notification); }
    void setGatewayNotification(GatewayNotification notification) { mGateway = std::move(notification); }
    // After this every datagram is ignored.
    void stop() { mStopped = true; }

    bool isRegisteredServer(const std::string& senderIp) const;
    // Makes the socket hand this receiver the datagrams of registered servers only.
    void listenOn(KeepAliveSocket& socket);
    void parseReceivedMessage(const Message& message, const std::string& senderIp);

private:
    void receiveKeepAlive(const Message& message);
    void receiveLogout(const Message& message);
    void receiveGatewayActivity(const Message& message);

    std::shared_ptr<KeepAliveTimeHolder> mHolder;
    UserNotification mLogout;
    UserNotification mReconnect;
    GatewayNotification mGateway;
    std::atomic<bool> mStopped{false};
};
} // namespace quilox
