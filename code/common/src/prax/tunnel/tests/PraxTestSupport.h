// Shared fixtures of the tunnel tests, fuzzer, benchmark and test peer: library session,
// association set-up and release, packets and requests.
#pragma once

#include "packet/EthRequest.h"
#include "tunnel/SecurityAssociation.h"

#include <CryptoLibrary.h>

#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace praxtest {

using Bytes = std::vector<uint8_t>;

struct CrlibSession {
    CrlibSession() { CryptoPluginInit(); }
    ~CrlibSession() { CryptoPluginFini(); }
};

// An association with its handles; closes them when it goes.
struct Association {
    S_BSAD sa{};
    uint32_t workers = 1;
    int32_t status = 0;

    Association(bool decrypt, const char* cipher, const uint8_t* cipherKey, const char* hash,
                const uint8_t* hashKey, uint32_t workerCount = 1)
        : workers(workerCount) {
        sa.spi = 0x01020304;
        status = decrypt ? InitDSAD(&sa, cipher, cipherKey, hash, hashKey, workers)
                         : InitESAD(&sa, cipher, cipherKey, hash, hashKey, workers);
    }
    ~Association() {
        for (uint32_t i = 0; i < workers; ++i) {
            if (sa.cipherHandles != nullptr && sa.cipherHandles[i] != nullptr) {
                CryptoClose(sa.cipherHandles[i]);
            }
            if (sa.hashHandles != nullptr && sa.hashHandles[i] != nullptr) {
                CryptoClose(sa.hashHandles[i]);
            }
        }
        std::free(sa.cipherHandles);
        std::free(sa.hashHandles);
    }
    Association(const Association&) = delete;
    Association& operator=(const Association&) = delete;
};

inline uint32_t addr(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// IPv4 packet of `length` bytes with correct header checksum; payload bytes from `seed`.
// `compressible` makes the payload repeat a short text.
Bytes makeIpPacket(std::size_t length, uint8_t protocol, uint32_t seed, bool compressible = false);

// Request whose frame holds `packet` after a link header of type IPv4.
_ETH_REQUEST* makeRequest(const Bytes& packet);
Bytes packetOf(const _ETH_REQUEST* request);

}  // namespace praxtest
