#pragma once

#include <cstddef>
#include <cstdint>

// Sends one datagram from a fresh IPv4 socket to address and port (network order).
bool SendUdp(uint32_t address, uint16_t port, const void* data, std::size_t length);
