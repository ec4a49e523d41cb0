#include "keepalive/KeepAliveTimeHolder.h"

#include <algorithm>

namespace quilox
{
using Lock = std::lock_guard<std::recursive_mutex>;

KeepAliveTimeHolder::KeepAliveTimeHolder(ClientRunningMode mode, std::chrono::milliseconds unit)
    : mMode(mode), mUnit(unit)
{
}

void KeepAliveTimeHolder::setKeepAliveInterval(std::uint16_t interval)
{
    Lock lock(mMutex);
    mInterval = interval;
}

void KeepAliveTimeHolder::setKeepAliveTimeout(std::uint16_t timeout)
{
    Lock lock(mMutex);
    mTimeout = timeout;
}

std::uint16_t KeepAliveTimeHolder::keepAliveInterval() const
{
    Lock lock(mMutex);
    return mInterval;
}

std::uint16_t KeepAliveTimeHolder::keepAliveTimeout() const
{
    Lock lock(mMutex);
    return mTimeout;
}

std::uint8_t KeepAliveTimeHolder::limit() const
{
    Lock lock(mMutex);
    const std::uint32_t interval = std::max<std::uint32_t>(mInterval, 1);
    const std::uint32_t ceiling = (static_cast<std::uint32_t>(mTimeout) + interval - 1) / interval;
    return static_cast<std::uint8_t>(std::clamp<std::uint32_t>(ceiling, 1, kMaximumLimit));
}

void KeepAliveTimeHolder::insertUser(std::uint32_t userId, const UserInfo& user)
{
    Lock lock(mMutex);
    mUsers.emplace(userId, user);
}

void KeepAliveTimeHolder::deleteUser(std::uint32_t userId)
{
    Lock lock(mMutex);
    mUsers.erase(userId);
}

bool KeepAliveTimeHolder::findUser(std::uint32_t userId, UserInfo& out) const
{
    Lock lock(mMutex);
    const auto found = mUsers.find(userId);
    if (found == mUsers.end())
    {
        return false;
    }
    out = found->second;
    return true;
}

std::map<std::uint32_t, KeepAliveTimeHolder::UserInfo> KeepAliveTimeHolder::getAllUsers() const
{
    Lock lock(mMutex);
    return mUsers;
}

std::uint32_t KeepAliveTimeHolder::getOnlinesUsersCount() const
{
    Lock lock(mMutex);
    return static_cast<std::uint32_t>(mUsers.size());
}

std::uint8_t KeepAliveTimeHolder::getUserZone(std::uint32_t userId) const
{
    Lock lock(mMutex);
    const auto found = mUsers.find(userId);
    return found == mUsers.end() ? 255 : found->second.zone;
}

bool KeepAliveTimeHolder::isServerIpExists(const std::string& ip) const
{
    Lock lock(mMutex);
    return std::any_of(mUsers.begin(), mUsers.end(), [&](const auto& entry) { return entry.second.serverIp == ip; });
}

void KeepAliveTimeHolder::updateUserTime(std::uint32_t userId)
{
    Lock lock(mMutex);
    const auto found = mUsers.find(userId);
    if (found == mUsers.end())
    {
        return;
    }
    UserInfo& user = found->second;
    ++user.received;
    const auto now = Clock::now();
    const auto wholeUnits = std::chrono::duration_cast<std::chrono::milliseconds>(now - user.lastAnswer) / mUnit;
    if (wholeUnits > static_cast<long long>(mTimeout))
    {
        user.missed = kExpired;
        return;
    }
    user.missed = 0;
    user.lastAnswer = now;
}

KeepAliveTimeHolder::Expiry KeepAliveTimeHolder::isUserExpiredTime(std::uint32_t userId)
{
    Lock lock(mMutex);
    const auto found = mUsers.find(userId);
    if (found == mUsers.end() || !found->second.enabled)
    {
        return Expiry::Skipped;
    }
    UserInfo& user = found->second;
    if (user.missed < limit())
    {
        ++user.missed;
        ++user.sent;
        return Expiry::Alive;
    }
    return Expiry::Expired;
}
} // namespace quilox
