#pragma once

#include "FixedRecord.h"

namespace quilox {

// One zone: a group of management servers that one user account reaches (40 bytes).
//   0      flags: bits 0-3 record kind, bits 4-6 zone number, bit 7 sequential selection
//   1..32  name, zero-filled
//   33..36 user id, little-endian
//   37..39 unused
class Zone : public FixedRecord<40> {
public:
    static constexpr std::size_t nameSize = 32;
    static constexpr std::uint8_t kindZonesFile = 5;

    std::uint8_t kind() const { return bytes_[0] & 0x0f; }
    void setKind(std::uint8_t kind);
    std::uint8_t zoneNumber() const { return (bytes_[0] >> 4) & 0x07; }
    void setZoneNumber(std::uint8_t number);
    bool isSequential() const { return (bytes_[0] & 0x80) != 0; }
    void setSequential(bool sequential);

    std::string name() const { return readText(1, nameSize); }
    // Throws std::length_error for a name over 32 bytes.
    void setName(const std::string& name) { writeText(1, nameSize, name); }

    std::uint32_t userId() const { return readLe32(33); }
    void setUserId(std::uint32_t id) { writeLe32(33, id); }
};

}  // namespace quilox
