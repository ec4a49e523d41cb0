#include "packet/EthRequest.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

_ETH_REQUEST* makeRequest(uint64_t packetId) {
    auto* request = new (std::nothrow) _ETH_REQUEST{packetId, nullptr};
    if (request == nullptr) {
        return nullptr;
    }
    request->frame = new (std::nothrow) _ETH_FRAME();
    if (request->frame == nullptr) {
        delete request;
        return nullptr;
    }
    return request;
}

}  // namespace

_ETH_REQUEST* MakeEmptyRequest(uint64_t captureHandle) {
    return makeRequest(captureHandle);
}

_ETH_REQUEST* DuplicateRequest(const _ETH_REQUEST* request) {
    if (request == nullptr || request->frame == nullptr) {
        return nullptr;
    }
    _ETH_REQUEST* copy = makeRequest(request->packetId);
    if (copy != nullptr) {
        *copy->frame = *request->frame;
    }
    return copy;
}

_ETH_REQUEST* DuplicateRequestForFragment(const _ETH_REQUEST* request) {
    if (request == nullptr || request->frame == nullptr) {
        return nullptr;
    }
    _ETH_REQUEST* copy = makeRequest(request->packetId);
    if (copy != nullptr) {
        std::memcpy(copy->frame, request->frame, ETH_FRAGMENT_COPY);
    }
    return copy;
}

void ReleaseRequest(_ETH_REQUEST*& request) {
    if (request != nullptr) {
        delete request->frame;
        delete request;
        request = nullptr;
    }
}

std::size_t RequestCapturedLength(const _ETH_REQUEST* request) {
    const uint32_t frameLength = request->frame->frameLength;
    if (frameLength <= ETH_HEADER_SIZE) {
        return 0;
    }
    return std::min<std::size_t>(frameLength - ETH_HEADER_SIZE, ETH_PACKET_AREA);
}

uint16_t GetIpTotalLength(const _ETH_REQUEST* request) {
    const uint8_t* ip = RequestPacket(request);
    return static_cast<uint16_t>((ip[2] << 8) | ip[3]);
}

std::size_t GetIpHeaderLength(const _ETH_REQUEST* request) {
    return static_cast<std::size_t>(RequestPacket(request)[0] & 0x0F) * 4;
}

uint16_t GetFragmentOffset(const _ETH_REQUEST* request) {
    const uint8_t* ip = RequestPacket(request);
    const uint16_t field = static_cast<uint16_t>((ip[6] << 8) | ip[7]);
    return static_cast<uint16_t>(field << 3);
}

bool HasMoreFragments(const _ETH_REQUEST* request) {
    return (RequestPacket(request)[6] & 0x20) != 0;
}

void ClearUdpChecksum(_ETH_REQUEST* request) {
    const std::size_t headerLength = GetIpHeaderLength(request);
    if (headerLength + 8 > RequestCapturedLength(request)) {
        return;
    }
    uint8_t* udp = RequestPacket(request) + headerLength;
    udp[6] = 0;
    udp[7] = 0;
}
