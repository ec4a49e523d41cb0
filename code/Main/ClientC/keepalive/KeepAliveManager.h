#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "keepalive/KeepAlivePorts.h"
#include "keepalive/KeepAliveSettings.h"
#include "keepalive/KeepAliveSocket.h"
#include "keepalive/KeepAliveTimeHolder.h"
#include "keepalive/NatKeepAlive.h"
#include "keepalive/ReceiveKeepAlive.h"
#include "keepalive/SendKeepAlive.h"

namespace quilox
{
// The servers' UDP ports the keep-alive and NAT datagrams go to.
struct KeepAliveServerPorts
{
    std::uint16_t keepAlive = SendKeepAlive::kServerPort;
    std::uint16_t nat = NatKeepAlive::kServerPort;
};

// The process's keep-alive: the socket, the receiver, the sender and the optional NAT keep-alive,
// running from construction to destruction.
class KeepAliveManager
{
public:
    KeepAliveManager(KeepAliveConnectionsPort& connections, GatewayActivityPort& gateways,
                     std::shared_ptr<KeepAliveTimeHolder> holder, const KeepAliveSettings& settings,
                     KeepAliveServerPorts serverPorts = KeepAliveServerPorts());
    ~KeepAliveManager();

    void sendLogout(std::uint32_t userId, const std::string& hmac, const std::string& serverIp, Message::Type type,
                    const std::string& reasonText);
    // The bound local port of the keep-alive socket (0 when it could not be bound).
    std::uint16_t localPort() const { return mSocket->localPort(); }

private:
    // Started in this order by the constructor.
    void startReceiveKeepAlive(KeepAliveConnectionsPort& connections, GatewayActivityPort& gateways,
                               const KeepAliveSettings& settings);
    void startSendKeepAlive(KeepAliveConnectionsPort& connections, std::uint16_t serverPort);
    void startNatKeepAlive(const KeepAliveSettings& settings, std::uint16_t serverPort);

    std::shared_ptr<KeepAliveTimeHolder> mHolder;
    std::shared_ptr<KeepAliveSocket> mSocket;
    std::shared_ptr<KeepAliveSocket> mNatSocket;
    std::unique_ptr<ReceiveKeepAlive> mReceiver;
    std::unique_ptr<SendKeepAlive> mSender;
    std::unique_ptr<NatKeepAlive> mNat;
};
} // namespace quilox
