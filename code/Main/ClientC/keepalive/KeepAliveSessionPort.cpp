#include "keepalive/KeepAliveSessionPort.h"

namespace quilox
{
KeepAliveSessionPort::KeepAliveSessionPort(std::shared_ptr<KeepAliveTimeHolder> holder, std::uint16_t localPort)
    : mHolder(std::move(holder)), mLocalPort(localPort)
{
}

void KeepAliveSessionPort::insertUser(const KeepAliveUser& user)
{
    KeepAliveTimeHolder::UserInfo info;
    info.userId = user.userId;
    info.zone = user.zone;
    info.hmac = user.hmac;
    info.serverIp = user.serverIp;
    info.enabled = user.enabled;
    mHolder->insertUser(user.userId, info);
}

void KeepAliveSessionPort::deleteUser(std::uint32_t userId)
{
    mHolder->deleteUser(userId);
}

std::uint32_t KeepAliveSessionPort::getOnlinesUsersCount() const
{
    return mHolder->getOnlinesUsersCount();
}
} // namespace quilox
