#pragma once

#include <cstdint>
#include <memory>

#include "login/ConnectionPorts.h"
#include "keepalive/KeepAliveTimeHolder.h"

namespace quilox
{
// The keep-alive half of a connection's SessionPort, on the process's time holder; the agent
// half (continuous health check, agent restart) is left to the class that completes it.
class KeepAliveSessionPort : public SessionPort
{
public:
    KeepAliveSessionPort(std::shared_ptr<KeepAliveTimeHolder> holder, std::uint16_t localPort);

    void insertUser(const KeepAliveUser& user) override;
    void deleteUser(std::uint32_t userId) override;
    std::uint32_t getOnlinesUsersCount() const override;
    std::uint16_t keepAlivePort() const override { return mLocalPort; }

private:
    std::shared_ptr<KeepAliveTimeHolder> mHolder;
    const std::uint16_t mLocalPort;
};
} // namespace quilox
