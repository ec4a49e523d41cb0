// Tunnel datagrams: compression, padding, CBC encryption and the ICV, and their opening.
#pragma once

#include "packet/PraxError.h"
#include "tunnel/SecurityAssociation.h"

#include <cstddef>
#include <cstdint>

class QCompress;
struct _ETH_REQUEST;

constexpr std::size_t PRAX_TUNNEL_HEADER = 12;
constexpr std::size_t PRAX_WORK_AREA = 2000;
constexpr std::size_t PRAX_MAX_FRAME = 1500;
constexpr std::size_t PRAX_INNER_CAPACITY = 1514;
constexpr std::size_t PRAX_COMPRESS_MIN = 200;
constexpr uint8_t PRAX_NEXT_HEADER = 4;

// Replaces the inner packet of the request by the outer datagram. `sa` is the caller's copy
// of the association: the source-port offset is added to it.
E_PRAX_ERROR EncapsulateEthernetPacket(QCompress* compressor, S_BSAD* sa, uint8_t compression,
                                       _ETH_REQUEST* request, uint32_t worker, uint16_t portOffset,
                                       bool type3);

// Replaces the received datagram by its inner packet. `uncompressedLength` is tunnel header
// bytes 1-2 of the datagram.
E_PRAX_ERROR DecapsulateEthernetPacket(QCompress* compressor, S_BSAD* sa, uint8_t compression,
                                       _ETH_REQUEST* request, uint32_t worker,
                                       uint16_t uncompressedLength);

// The tunnel-header layer alone; `outLength` is 0 on failure.
E_PRAX_ERROR EncapsulatePRAXPacket(S_BSAD* sa, const uint8_t* payload, std::size_t payloadLength,
                                   uint8_t* out, std::size_t outCapacity, std::size_t* outLength,
                                   uint32_t worker, uint16_t uncompressedLength, bool type3);
E_PRAX_ERROR DecapsulatePRAXPacket(S_BSAD* sa, const uint8_t* tunnel, std::size_t tunnelLength,
                                   uint8_t* out, std::size_t outCapacity, std::size_t* outLength,
                                   uint32_t worker);
