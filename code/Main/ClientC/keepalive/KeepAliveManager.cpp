#include "keepalive/KeepAliveManager.h"

namespace quilox
{
KeepAliveManager::KeepAliveManager(KeepAliveConnectionsPort& connections, GatewayActivityPort& gateways,
                                   std::shared_ptr<KeepAliveTimeHolder> holder, const KeepAliveSettings& settings,
                                   KeepAliveServerPorts serverPorts)
    : mHolder(std::move(holder)), mSocket(std::make_shared<KeepAliveSocket>())
{
    // Before any thread starts: the sender's first pass and period read them.
    mHolder->setKeepAliveInterval(settings.interval());
    mHolder->setKeepAliveTimeout(settings.deadLine());
    startReceiveKeepAlive(connections, gateways, settings);
    startSendKeepAlive(connections, serverPorts.keepAlive);
    if (settings.natEnabled())
        startNatKeepAlive(settings, serverPorts.nat);
}

void KeepAliveManager::startReceiveKeepAlive(KeepAliveConnectionsPort& connections, GatewayActivityPort& gateways,
                                             const KeepAliveSettings& settings)
{
    mReceiver = std::make_unique<ReceiveKeepAlive>(mHolder);
    mReceiver->setLogoutNotification([&connections](std::uint8_t zone, std::uint32_t userId) {
        connections.logout(zone, userId);
    });
    mReceiver->setReconnectNotification([&connections](std::uint8_t zone, std::uint32_t userId) {
        connections.reconnect(zone, userId, true);
    });
    mReceiver->setGatewayNotification(
        [&gateways](std::uint32_t userId, const std::vector<AddressV4>& addresses, bool active) {
            gateways.changeGatewayActivityStatus(userId, addresses, active);
        });
    mReceiver->listenOn(*mSocket);
    mSocket->create(settings.port(), false);
    mSocket->startRecieve();
}

void KeepAliveManager::startSendKeepAlive(KeepAliveConnectionsPort& connections, std::uint16_t serverPort)
{
    mSender = std::make_unique<SendKeepAlive>(
        mSocket, mHolder,
        [&connections](std::uint8_t zone, std::uint32_t userId) { connections.reconnect(zone, userId, true); },
        serverPort);
}

void KeepAliveManager::startNatKeepAlive(const KeepAliveSettings& settings, std::uint16_t serverPort)
{
    mNatSocket = std::make_shared<KeepAliveSocket>();
    mNatSocket->create(false);
    mNat = std::make_unique<NatKeepAlive>(mNatSocket, mHolder, settings.natInterval(), serverPort);
}

KeepAliveManager::~KeepAliveManager()
{
    if (mNat)
        mNat->stop();
    mSender->stop();
    mReceiver->stop();
    if (mNatSocket)
        mNatSocket->close();
    mSocket->close();
}

void KeepAliveManager::sendLogout(std::uint32_t userId, const std::string& hmac, const std::string& serverIp,
                                  Message::Type type, const std::string& reasonText)
{
    mSender->sendLogoutMessage(userId, hmac, serverIp, type, reasonText);
}
} // namespace quilox
