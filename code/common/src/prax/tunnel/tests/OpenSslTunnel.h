// Tunnel datagrams built and opened with OpenSSL alone, to check the codec against.
#pragma once

#include "tunnel/tests/PraxTestSupport.h"

#include <string>

namespace praxtest {

struct SuiteKeys {
    std::string cipher;  // "aes", "aes256" or "" (none)
    std::string hash;    // "md5", "sha1", "sha256"
    uint8_t cipherKey[64];
    uint8_t hashKey[64];
};

SuiteKeys makeKeys(const std::string& cipher, const std::string& hash, uint8_t seed);

// Header, encrypted `plainBody` (already padded; sent as it is without a cipher), ICV.
Bytes sealTunnel(const SuiteKeys& keys, uint8_t type, uint16_t uncompressed, uint32_t spi,
                 uint32_t sequence, const Bytes& plainBody);
// Checks the ICV and decrypts; the body still holds padding, pad count and next header.
bool openTunnel(const SuiteKeys& keys, const Bytes& tunnel, Bytes& plainBody);
// Payload, zero padding, pad count and next header for the suite's block size.
Bytes padBody(const SuiteKeys& keys, const Bytes& payload);
// Outer IPv4/UDP datagram around tunnel bytes.
Bytes outerDatagram(const Bytes& tunnel, uint16_t port);

}  // namespace praxtest
