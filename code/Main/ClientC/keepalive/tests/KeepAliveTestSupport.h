/*
 * Builds and damages keep-alive frames for the tests and stands in for the two ports that
 * keep-alive reports to. Frames come from the real serializer, and a test may then overwrite the
 * length at the front. The recorder appends its calls to lists under one mutex, because they may
 * come from keep-alive's own threads.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <google/protobuf/message.h>

#include "keepalive/KeepAlivePorts.h"
#include "framing/Message.h"
#include "Utilities/Binary.h"

namespace quilox
{
namespace test
{
// A datagram as the server sends it: one plain frame.
inline std::string keepAliveFrame(Message::Type type, const google::protobuf::Message& payload, bool compress = false,
                                  const Utilities::Binary& key = Utilities::Binary())
{
    Message message(type);
    message.setPayload(payload);
    Utilities::Binary out;
    const std::uint32_t length = message.serialize(out, compress, key);
    // Takes exactly the length that serialize() reports, whatever the buffer's own size.
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

// Writes the length over the first four bytes, lowest byte first: 0x0102 becomes 02 01 00 00. The
// frame must already hold four bytes.
inline void setLength(std::string& frame, std::uint32_t length)
{
    for (int i = 0; i < 4; ++i)
        frame[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

// Records what keep-alive tells the connection manager and the tunnel link.
struct RecordingPorts : KeepAliveConnectionsPort, GatewayActivityPort
{
    struct Gateway
    {
        std::uint32_t userId;
        std::vector<AddressV4> addresses;
        bool active;
    };
    // Guards the three lists; a test that reads them directly while threads run has to lock it
    // too.
    std::mutex mutex;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> logouts;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> reconnects;
    std::vector<Gateway> gateways;

    void logout(std::uint8_t zone, std::uint32_t userId) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        logouts.emplace_back(zone, userId);
    }
    void reconnect(std::uint8_t zone, std::uint32_t userId, bool) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        reconnects.emplace_back(zone, userId);
    }
    void changeGatewayActivityStatus(std::uint32_t userId, const std::vector<AddressV4>& addresses,
                                     bool active) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateways.push_back({userId, addresses, active});
    }
    std::size_t reconnectCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reconnects.size();
    }
};
} // namespace test
} // namespace quilox
