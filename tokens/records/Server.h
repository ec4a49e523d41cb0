#pragma once

#include "FixedRecord.h"

namespace quilox {

// One management server of a zone: 78 bytes of fields, 80 with the padding at the end.
//   0      flags: bits 0-3 record kind, bits 4-6 zone number, bit 7 enabled
//   1      bits 0-6 weight (0..100), bit 7 reserved and kept
//   2..5   server id, little-endian (0 is invalid)
//   6..37  name, zero-filled
//   38     address kind: 0 IPv4, 1 IPv6, 2 host name
//   39..70 address: IPv4 as 4 bytes in network order, or the text, zero-filled
//   71..72 tunnel port, little-endian
//   73..76 and 77: carried unchanged
class Server : public FixedRecord<80> {
public:
    static constexpr std::size_t fieldsSize = 78;
    static constexpr std::size_t nameSize = 32;
    static constexpr std::size_t addressSize = 32;
    static constexpr std::uint8_t kindZonesFile = 5;
    static constexpr std::uint16_t defaultTunnelPort = 999;
    enum AddressKind : std::uint8_t { IPv4 = 0, IPv6 = 1, HostName = 2 };

    std::uint8_t kind() const { return bytes_[0] & 0x0f; }
    void setKind(std::uint8_t kind);
    std::uint8_t zoneNumber() const { return (bytes_[0] >> 4) & 0x07; }
    void setZoneNumber(std::uint8_t number);
    bool isEnabled() const { return (bytes_[0] & 0x80) != 0; }
    void setEnabled(bool enabled);

    std::uint8_t weight() const { return bytes_[1] & 0x7f; }
    // Keeps the reserved bit 7; the weight is taken modulo 128.
    void setWeight(std::uint8_t weight);

    std::uint32_t serverId() const { return readLe32(2); }
    void setServerId(std::uint32_t id) { writeLe32(2, id); }

    std::string name() const { return readText(6, nameSize); }
    // Throws std::length_error for a name over 32 bytes.
    void setName(const std::string& name) { writeText(6, nameSize, name); }

    std::uint8_t addressKind() const { return bytes_[38]; }
    void setAddressKind(std::uint8_t kind) { bytes_[38] = kind; }
    // The address field read as zero-terminated text (host names, or text records).
    std::string addressText() const { return readText(39, addressSize); }
    // Stores the text (kind unchanged); throws std::length_error over 32 bytes.
    void setAddressText(const std::string& text) { writeText(39, addressSize, text); }
    // Kind 0: the 4 address bytes in network order.
    std::array<std::uint8_t, 4> ipv4Bytes() const;
    // Sets kind 0 and the 4 bytes given in network order; the rest of the field is zeroed.
    void setIPv4Bytes(const std::array<std::uint8_t, 4>& networkOrder);

    std::uint16_t tunnelPort() const { return readLe16(71); }
    void setTunnelPort(std::uint16_t port) { writeLe16(71, port); }
};

}  // namespace quilox
