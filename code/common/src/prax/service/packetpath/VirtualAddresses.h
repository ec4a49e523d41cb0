// The virtual-address table as the packet path sees it. The table plugs in behind this;
// until then no address is virtual and no entry gets one (the "none" path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

class CPacketFormat;

// What the packet path reads of one peer's record; addresses in network order.
struct PacketNavInfo {
    uint32_t nip = 0;  // the peer's address as seen from outside
    uint16_t nipPort = 0;
    uint32_t rip = 0;  // the peer's real inner address
    uint32_t vip = 0;
    uint32_t uid = 0;
    uint32_t svip = 0;  // source virtual address
    uint32_t pip = 0;   // address-translation address
};

class VirtualAddresses {
public:
    virtual ~VirtualAddresses() = default;
    // The record of a virtual address; none when the address is not one.
    virtual std::optional<PacketNavInfo> findVirtual(uint32_t /*address*/) const { return std::nullopt; }
    // The record of the peer a packet from the tunnel came from, acquired when the entry's
    // virtual-address word asks for one. Throws std::runtime_error when none can be given.
    virtual std::optional<PacketNavInfo> navInfoFor(const CPacketFormat&, uint32_t /*vipWord*/,
                                                    std::size_t /*worker*/) {
        return std::nullopt;
    }
    // A removed user's records; with `release` its virtual address too.
    virtual void releaseUser(bool /*release*/, uint32_t /*secondAddress*/, uint32_t /*address*/) {}
    // Start, restart and stop of the service: a new, empty table for the settings' network
    // and mask (host order).
    virtual void reset(uint32_t /*network*/, uint32_t /*mask*/) {}
    // Figures of the status line.
    virtual uint32_t nnrCount() const { return 0; }
    virtual uint32_t vCount() const { return 0; }
    virtual uint32_t freeCount() const { return 0; }
    virtual uint32_t usedCount() const { return 0; }
};

// No virtual addresses.
class NoVirtualAddresses final : public VirtualAddresses {};
