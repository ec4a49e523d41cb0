/*
 * Keeps a reference to the output FIFO, which must outlive this object, and copies the two ids.
 */
#include "handshake/AuthenticationProtocolClient.h"

namespace quilox
{
AuthenticationProtocolClient::AuthenticationProtocolClient(Poco::BasicFIFOBuffer<char>& out, std::uint32_t userId,
                                                           std::uint32_t serverId)
    : mOut(out), mServerId(serverId), mUserId(userId)
{
}

AuthenticationProtocolClient::~AuthenticationProtocolClient() = default;
} // namespace quilox
