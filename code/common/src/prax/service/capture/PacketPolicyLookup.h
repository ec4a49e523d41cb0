// What the policy lists say about a packet's addresses, for packets the workers never see.
#pragma once

#include <cstdint>

class PacketPolicyLookup {
public:
    enum class Match { Forward, Protected, None };
    virtual ~PacketPolicyLookup() = default;
    // Source and destination in network order, as in the packet.
    virtual Match lookup(uint32_t source, uint32_t destination) const = 0;
};

// Until the policy lists are in place nothing matches.
class NoPolicyLookup final : public PacketPolicyLookup {
public:
    Match lookup(uint32_t, uint32_t) const override { return Match::None; }
};
