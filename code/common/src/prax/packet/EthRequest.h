// One packet as it travels through the tunnel service, and accessors on its frame.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t ETH_HEADER_SIZE = 14;
constexpr std::size_t ETH_PACKET_AREA = 1500;
constexpr std::size_t ETH_FRAME_AREA = ETH_HEADER_SIZE + ETH_PACKET_AREA;
constexpr std::size_t ETH_FRAGMENT_COPY = 88;

constexpr uint32_t ETH_MARKER_CAPTURED = 0;
constexpr uint32_t ETH_MARKER_ROUTED = 1;
constexpr uint32_t ETH_MARKER_GENERATED = 2;

// Frame record: header words, then the link header and the IPv4 packet.
struct _ETH_FRAME {
    uint32_t reserved[3];
    uint32_t marker;       // ETH_MARKER_*
    uint32_t frameLength;  // IP packet length + 14
    uint32_t interfaceWord;
    uint8_t reserved2[30];
    uint8_t frame[ETH_FRAME_AREA];  // 14-byte link header, then the IPv4 packet
};
static_assert(sizeof(_ETH_FRAME) == 1568, "frame record is 1568 bytes");
static_assert(offsetof(_ETH_FRAME, frame) + ETH_HEADER_SIZE + 20 == ETH_FRAGMENT_COPY,
              "fragment copy ends after a 20-byte IP header");

struct _ETH_REQUEST {
    uint64_t packetId;  // NFQUEUE packet id (network order) or capture handle
    _ETH_FRAME* frame;
};

// New request with a zero-filled frame record; null when memory is short.
_ETH_REQUEST* MakeEmptyRequest(uint64_t captureHandle);
_ETH_REQUEST* DuplicateRequest(const _ETH_REQUEST* request);
// Copies only the header words, the link header and a 20-byte IP header.
_ETH_REQUEST* DuplicateRequestForFragment(const _ETH_REQUEST* request);
void ReleaseRequest(_ETH_REQUEST*& request);

// The IPv4 packet inside the frame.
inline uint8_t* RequestPacket(_ETH_REQUEST* request) {
    return request->frame->frame + ETH_HEADER_SIZE;
}
inline const uint8_t* RequestPacket(const _ETH_REQUEST* request) {
    return request->frame->frame + ETH_HEADER_SIZE;
}
// Bytes of the IPv4 packet that the frame holds: frame length - 14, within the area.
std::size_t RequestCapturedLength(const _ETH_REQUEST* request);

// IP total length in host order.
uint16_t GetIpTotalLength(const _ETH_REQUEST* request);
// IP header length in bytes (IHL * 4).
std::size_t GetIpHeaderLength(const _ETH_REQUEST* request);
// Fragment offset in bytes; the flag bits drop out.
uint16_t GetFragmentOffset(const _ETH_REQUEST* request);
bool HasMoreFragments(const _ETH_REQUEST* request);
// Sets the UDP checksum to 0 (no checksum) when the UDP header is in the packet.
void ClearUdpChecksum(_ETH_REQUEST* request);
