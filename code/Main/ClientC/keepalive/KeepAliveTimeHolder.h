#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace quilox
{
enum class ClientRunningMode : std::uint8_t;

// The users kept alive, by user id, with their keep-alive counts. Every operation holds one
// recursive mutex; callers get copies.
class KeepAliveTimeHolder
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::uint8_t kExpired = 255;
    // The highest missed count the limit may reach, so it never wraps into kExpired or 0.
    static constexpr std::uint8_t kMaximumLimit = 254;

    struct UserInfo
    {
        std::uint32_t userId = 0;
        std::uint8_t zone = 255;
        std::string hmac;
        std::string serverIp;
        Clock::time_point lastAnswer = Clock::now();
        // A user registered with keep-alive off is neither sent keep-alives nor expired.
        bool enabled = true;
        std::uint8_t missed = 0;
        std::uint64_t sent = 0;
        std::uint64_t received = 0;
    };

    enum class Expiry : std::uint8_t
    {
        Alive,    // a keep-alive is due
        Expired,  // the user is lost
        Skipped,  // not registered, or keep-alive is off for it: neither sent nor lost
    };

    // unit is the length of one second of the interval and time-out; tests shorten it.
    explicit KeepAliveTimeHolder(ClientRunningMode mode,
                                 std::chrono::milliseconds unit = std::chrono::milliseconds(1000));

    void setKeepAliveInterval(std::uint16_t interval);
    void setKeepAliveTimeout(std::uint16_t timeout);
    std::uint16_t keepAliveInterval() const;
    std::uint16_t keepAliveTimeout() const;
    std::chrono::milliseconds unit() const { return mUnit; }
    ClientRunningMode runningMode() const { return mMode; }

    // ceil(time-out / interval), at least 1 and at most kMaximumLimit; an interval of 0 counts as 1.
    std::uint8_t limit() const;

    // An existing entry is kept.
    void insertUser(std::uint32_t userId, const UserInfo& user);
    void deleteUser(std::uint32_t userId);
    bool findUser(std::uint32_t userId, UserInfo& out) const;
    std::map<std::uint32_t, UserInfo> getAllUsers() const;
    std::uint32_t getOnlinesUsersCount() const;
    // 255 when the id is not registered.
    std::uint8_t getUserZone(std::uint32_t userId) const;
    bool isServerIpExists(const std::string& ip) const;

    // A valid answer: counts it; an answer later than the time-out marks the user expired.
    void updateUserTime(std::uint32_t userId);
    // One sender pass for the user: counts a keep-alive due, or tells it is lost or skipped.
    Expiry isUserExpiredTime(std::uint32_t userId);

private:
    const ClientRunningMode mMode;
    const std::chrono::milliseconds mUnit;
    std::uint16_t mInterval = 15;
    std::uint16_t mTimeout = 90;
    std::map<std::uint32_t, UserInfo> mUsers;
    mutable std::recursive_mutex mMutex;
};
} // namespace quilox
