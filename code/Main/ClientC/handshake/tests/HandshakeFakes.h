#pragma once

#include <array>
#include <string>

#include <google/protobuf/message.h>
#include <utility>
#include <vector>

#include "clientinfo/ClientInfoProvider.h"
#include "handshake/MessageChannel.h"
#include "handshake/RandomGenerator.h"
#include "messages.pb.h"

namespace quilox
{
namespace test
{
// A channel that records what the handshake sends and hands it the answer the case sets.
class ScriptedChannel : public Channel
{
public:
    void put(const google::protobuf::Message& message, FrameType type) override
    {
        sent.emplace_back(type, message.SerializeAsString());
    }
    void get(google::protobuf::Message& message) override { message.ParseFromString(next); }

    std::vector<std::pair<FrameType, std::string>> sent;
    std::string next;
};

// Every nonce 16 bytes of 0x11.
class FixedNonce : public RandomGenerator<16>
{
public:
    std::array<unsigned char, 16> get() override
    {
        std::array<unsigned char, 16> nonce;
        nonce.fill(0x11);
        return nonce;
    }
};

class EmptyInfo : public ClientInfoProvider
{
public:
    void fillBuffer(messages::ClientInfo*) const override {}
};
} // namespace test
} // namespace quilox
