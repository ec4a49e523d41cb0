#pragma once

#include <array>
#include <cstdint>

namespace quilox {

// The 8-byte block of settings bits stored on a token. Bytes 3 to 7 are kept as read.
//   byte 0: bits 0-3 format version, bit 4 token locked, bits 5-7 number of zones
//   byte 1: bits 0-2 default zone, bits 3-6 number of servers, bit 7 force change of PIN
//   byte 2: bits 0-4 minimum PIN length, bit 5 force PIN complexity
class TokenSettingsBlock
{
public:
    std::array<std::uint8_t, 8>& bytes() { return mBytes; }
    const std::array<std::uint8_t, 8>& bytes() const { return mBytes; }

    // Poco::InvalidArgumentException for 16 or more.
    void setVersion(std::uint8_t version);
    std::uint8_t getVersion() const { return mBytes[0] & 0x0F; }
    void lockToken(bool locked) { setBit(0, 4, locked); }
    bool isTokenLocked() const { return (mBytes[0] & 0x10) != 0; }
    std::uint8_t getZoneCount() const { return mBytes[0] >> 5; }
    void setZoneCount(std::uint8_t count);
    // Poco::InvalidArgumentException above 6.
    void setDefaultZone(std::uint8_t zone);
    std::uint8_t getDefaultZone() const { return mBytes[1] & 0x07; }
    std::uint8_t getServerCount() const { return (mBytes[1] >> 3) & 0x0F; }
    void setServerCount(std::uint8_t count);
    void setForceChangePIN(bool force) { setBit(1, 7, force); }
    bool getForceChangePIN() const { return (mBytes[1] & 0x80) != 0; }
    // Poco::InvalidArgumentException for 32 or more.
    void setMinPinLength(std::uint8_t length);
    std::uint8_t getMinPinLength() const { return mBytes[2] & 0x1F; }
    void setForcePinComplexity(bool force) { setBit(2, 5, force); }
    bool getForcePinComplexity() const { return (mBytes[2] & 0x20) != 0; }

private:
    void setBit(unsigned byte, unsigned bit, bool on);

    std::array<std::uint8_t, 8> mBytes{};
};

} // namespace quilox
