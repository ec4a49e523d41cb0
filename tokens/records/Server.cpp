#include "Server.h"

static_assert(sizeof(quilox::Server) == 80, "a server is stored as 78 bytes and 2 of padding");

namespace quilox {

void Server::setKind(std::uint8_t kind) {
    bytes_[0] = static_cast<std::uint8_t>((bytes_[0] & 0xf0) | (kind & 0x0f));
}

void Server::setZoneNumber(std::uint8_t number) {
    bytes_[0] = static_cast<std::uint8_t>((bytes_[0] & 0x8f) | (number & 0x07) << 4);
}

void Server::setEnabled(bool enabled) {
    bytes_[0] = static_cast<std::uint8_t>(enabled ? (bytes_[0] | 0x80) : (bytes_[0] & 0x7f));
}

void Server::setWeight(std::uint8_t weight) {
    bytes_[1] = static_cast<std::uint8_t>((bytes_[1] & 0x80) | (weight & 0x7f));
}

std::array<std::uint8_t, 4> Server::ipv4Bytes() const {
    return {bytes_[39], bytes_[40], bytes_[41], bytes_[42]};
}

void Server::setIPv4Bytes(const std::array<std::uint8_t, 4>& networkOrder) {
    setAddressKind(IPv4);
    std::fill_n(bytes_.begin() + 39, addressSize, std::uint8_t{0});
    std::copy(networkOrder.begin(), networkOrder.end(), bytes_.begin() + 39);
}

}  // namespace quilox
