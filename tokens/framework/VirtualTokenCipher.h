#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Utilities/Binary.h"

namespace TokenLib {
namespace VirtualTokenCipher {

// XORs buffer[i] with (start + i) mod 256; its own inverse.
void mess(std::uint8_t start, unsigned char* buffer, std::size_t length);
// The scrambling start of a field at an absolute file offset.
std::uint8_t scrambleStart(std::uint8_t seed, std::size_t offset);
// Eight zero bytes and the big-endian number of the 16-byte block holding offset.
Utilities::Binary offset2IV(std::size_t offset);
// AES-256-CTR in place over a run at an absolute file offset, each byte with the key stream
// of its own position.
void ctr(const Utilities::Binary& key, std::size_t offset, unsigned char* data, std::size_t length);
// The PIN as UTF-8; Poco::InvalidArgumentException over 32 bytes.
std::string pinBytes(const std::wstring& pin);
// PBKDF2-HMAC-SHA1, 100,000 iterations, 32 bytes.
Utilities::Binary sessionKey(const std::string& pinUtf8, const unsigned char* salt);
// The PIN check value before scrambling.
std::array<std::uint8_t, 4> pinCheck(const Utilities::Binary& sessionKey);
// SHA-1 over the first 492 header bytes as stored.
Utilities::Binary headerChecksum(const unsigned char* header);

} // namespace VirtualTokenCipher
} // namespace TokenLib
