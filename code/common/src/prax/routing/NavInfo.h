// One tunnel peer of the virtual-address table, and the key it is found under.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

// Addresses and ports in network order.
struct NavInfo {
    uint32_t NIP = 0;       // the peer's address as seen on the tunnel
    uint32_t RIP = 0;       // the peer's real inner address
    uint32_t VIP = 0;       // address given from the pool, 0 when none
    uint32_t UID = 0;       // user id of the policy entry
    uint32_t SVIP = 0;      // specific address given by the policy entry, 0 when none
    uint16_t NIPPort = 0;   // outer source port
    uint16_t RIPPort = 0;   // always 0
    uint32_t PIP = 0;       // address-translation address of the packet, 0 when none

    // "NavInfo NIP:a:p RIP:a:p VIP:a UID:n SVIP:a PIP:a " with ports in host order.
    std::string getString() const;
    // "NIP:port:RIP".
    std::string getNNR() const;
};

// Key of the NNR tree: the peer's tunnel address and port and its inner address.
struct NNRR {
    uint32_t NIP = 0;
    uint16_t NIPPort = 0;
    uint32_t RIP = 0;
    uint32_t zero = 0;

    static NNRR of(const NavInfo& info) { return {info.NIP, info.NIPPort, info.RIP, 0}; }
    // Ordered by address, inner address, then port: the keys of one peer behind one outside
    // address stand together whatever port its address translation gives it.
    bool operator<(const NNRR& other) const {
        return std::tie(NIP, RIP, NIPPort, zero) < std::tie(other.NIP, other.RIP, other.NIPPort, other.zero);
    }
    bool operator==(const NNRR& other) const {
        return NIP == other.NIP && NIPPort == other.NIPPort && RIP == other.RIP && zero == other.zero;
    }
};
