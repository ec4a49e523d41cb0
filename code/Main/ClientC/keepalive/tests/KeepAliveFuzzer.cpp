// Arbitrary datagrams from a registered server, through the socket's checks to the receiver.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "clientinfo/ClientRunningMode.h"
#include "keepalive/KeepAliveSocket.h"
#include "keepalive/KeepAliveTimeHolder.h"
#include "keepalive/ReceiveKeepAlive.h"

namespace
{
// Keeps holder, receiver and socket together in this order, so the receiver its callbacks point to
// is destroyed after the socket.
struct Setup
{
    Setup() : holder(std::make_shared<quilox::KeepAliveTimeHolder>(quilox::ClientRunningMode::Console)), receiver(holder)
    {
        quilox::KeepAliveTimeHolder::UserInfo user;
        user.userId = 1;
        user.zone = 0;
        user.hmac = std::string(16, '\0');
        user.serverIp = "127.0.0.1";
        holder->insertUser(1, user);
        // The notifications do nothing but must be set: the receiver skips empty ones, and the
        // calls would then go untested.
        receiver.setLogoutNotification([](std::uint8_t, std::uint32_t) {});
        receiver.setReconnectNotification([](std::uint8_t, std::uint32_t) {});
        receiver.setGatewayNotification([](std::uint32_t, const std::vector<quilox::AddressV4>&, bool) {});
        receiver.listenOn(socket);
    }
    std::shared_ptr<quilox::KeepAliveTimeHolder> holder;
    quilox::ReceiveKeepAlive receiver;
    quilox::KeepAliveSocket socket;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built at the first input and kept for the later ones, so the state of the user carries over
    // from one input to the next.
    static Setup setup;
    // Cuts the input as the socket cuts a large datagram, so no length is tried that cannot occur
    // in use.
    if (size > quilox::KeepAliveSocket::kBufferSize)
        size = quilox::KeepAliveSocket::kBufferSize;
    // The sender equals the user's serverIp; with another address the filter would drop the input
    // before it is parsed.
    setup.socket.handleDatagram(data, size, "127.0.0.1");
    return 0;
}
