// The verdict for a captured packet too long for a request.
#pragma once

#include "service/capture/PacketPolicyLookup.h"

#include <cstddef>
#include <cstdint>

enum class OversizeVerdict { Accept, Drop };

// A packet over 1,500 bytes leaves unchanged only when a forward entry covers it; anything
// else (a protected network, no entry, no readable IPv4 header) is dropped.
OversizeVerdict decideOversizePacket(const uint8_t* packet, std::size_t length, const PacketPolicyLookup& policy);
