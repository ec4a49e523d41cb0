#pragma once

#include <array>
#include <cstdint>

namespace quilox {

// One server access policy with its keys. The keys are wiped when the record is destroyed.
struct ServerAccessPolicy {
    static constexpr std::size_t KeySize = 64;
    using Key = std::array<unsigned char, KeySize>;

    uint32_t policyId = 0;
    uint32_t serverIp = 0;
    uint32_t serverSubnetMask = 0;
    uint8_t protocol = 0;
    Key inputHashKey{};
    Key inputEncryptionKey{};
    Key outputHashKey{};
    Key outputEncryptionKey{};

    ServerAccessPolicy() = default;
    ServerAccessPolicy(const ServerAccessPolicy&) = default;
    ServerAccessPolicy& operator=(const ServerAccessPolicy&) = default;
    ~ServerAccessPolicy();

    // By server address, then the longer mask first, then protocol.
    bool operator<(const ServerAccessPolicy& other) const;
};

} // namespace quilox
