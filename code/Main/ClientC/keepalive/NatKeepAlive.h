#pragma once

#include <cstdint>
#include <memory>

#include "Config/Loggable.h"
#include "keepalive/IntervalLoop.h"
#include "keepalive/KeepAliveSocket.h"
#include "keepalive/KeepAliveTimeHolder.h"

namespace quilox
{
// Keeps the NAT mappings towards the servers open: two bytes to each registered server every
// NAT interval. Its thread runs from construction to stop().
class NatKeepAlive : public Loggable
{
public:
    static constexpr std::uint16_t kServerPort = 896;

    NatKeepAlive(std::shared_ptr<KeepAliveSocket> socket, std::shared_ptr<KeepAliveTimeHolder> holder,
                 std::uint16_t interval, std::uint16_t serverPort = kServerPort, bool start = true);
    ~NatKeepAlive() override;

    void stop();
    // One pass over all users with keep-alive on: the loop runs it every NAT interval.
    void sendNatKeepAlivePriodically();

private:
    std::shared_ptr<KeepAliveSocket> mSocket;
    std::shared_ptr<KeepAliveTimeHolder> mHolder;
    const std::uint16_t mInterval;
    const std::uint16_t mServerPort;
    std::unique_ptr<IntervalLoop> mLoop;
};
} // namespace quilox
