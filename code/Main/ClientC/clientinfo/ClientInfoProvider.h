#pragma once

namespace quilox
{
namespace messages
{
class ClientInfo;
}

// Fills the description of the workstation sent in the first handshake message.
class ClientInfoProvider
{
public:
    virtual ~ClientInfoProvider() = default;
    virtual void fillBuffer(messages::ClientInfo* info) const = 0;
};
} // namespace quilox
