#pragma once

#include <atomic>
#include <cstdint>

namespace quilox
{
// The user id of one connection as its links read it: the zone record's at first, replaced by
// the one the server returns in the last handshake message. Set by the connection's thread,
// read from any.
class ConnectionUser
{
public:
    explicit ConnectionUser(std::uint32_t userId) : mUserId(userId) {}
    ConnectionUser(const ConnectionUser&) = delete;
    ConnectionUser& operator=(const ConnectionUser&) = delete;

    std::uint32_t userId() const { return mUserId.load(); }
    void setUserId(std::uint32_t userId) { mUserId.store(userId); }

private:
    std::atomic<std::uint32_t> mUserId;
};
} // namespace quilox
