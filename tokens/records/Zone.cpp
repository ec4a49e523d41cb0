#include "Zone.h"

static_assert(sizeof(quilox::Zone) == 40, "a zone is stored as 40 bytes");

namespace quilox {

void Zone::setKind(std::uint8_t kind) {
    bytes_[0] = static_cast<std::uint8_t>((bytes_[0] & 0xf0) | (kind & 0x0f));
}

void Zone::setZoneNumber(std::uint8_t number) {
    bytes_[0] = static_cast<std::uint8_t>((bytes_[0] & 0x8f) | (number & 0x07) << 4);
}

void Zone::setSequential(bool sequential) {
    bytes_[0] = static_cast<std::uint8_t>(sequential ? (bytes_[0] | 0x80) : (bytes_[0] & 0x7f));
}

}  // namespace quilox
