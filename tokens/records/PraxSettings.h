#pragma once

#include "FixedRecord.h"

namespace quilox {

// The tunnel settings stored on a token (100 bytes). Bytes 0..1 hold the tunnel
// service's port, little-endian; the rest is carried unchanged.
class PraxSettings : public FixedRecord<100> {
public:
    std::uint16_t getPraxPort() const { return readLe16(0); }
    void setPraxPort(std::uint16_t port) { writeLe16(0, port); }
};

}  // namespace quilox
