#include "routing/FragIPEx.h"

#include "packet/EthRequest.h"
#include "packet/PacketChecksum.h"

#include <cstring>

namespace {

constexpr uint16_t kMinMtu = 200;
constexpr uint8_t kOptionEnd = 0;
constexpr uint8_t kOptionNop = 1;
constexpr uint8_t kOptionCopied = 0x80;

// The options of a later fragment: those with the copy flag, padded with end bytes to a
// multiple of four. False when the options are malformed.
bool copiedOptions(const uint8_t* options, std::size_t length, uint8_t* out, std::size_t& outLength) {
    outLength = 0;
    std::size_t i = 0;
    while (i < length) {
        const uint8_t type = options[i];
        if (type == kOptionEnd) {
            break;
        }
        if (type == kOptionNop) {
            ++i;
            continue;
        }
        if (i + 1 >= length || options[i + 1] < 2 || i + options[i + 1] > length) {
            return false;
        }
        const std::size_t size = options[i + 1];
        if ((type & kOptionCopied) != 0) {
            std::memcpy(out + outLength, options + i, size);
            outLength += size;
        }
        i += size;
    }
    while (outLength % 4 != 0) {
        out[outLength++] = kOptionEnd;
    }
    return true;
}

void releaseAll(_ETH_REQUEST** pieces, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        ReleaseRequest(pieces[i]);
    }
}

}  // namespace

int FragIPEx(_ETH_REQUEST*& packet, _ETH_REQUEST** pieces, uint16_t mtu) {
    if (packet == nullptr || packet->frame == nullptr || pieces == nullptr) {
        return FRAG_IP_CANNOT_SPLIT;
    }
    const uint8_t* ip = RequestPacket(packet);
    const std::size_t total = GetIpTotalLength(packet);
    const std::size_t header = GetIpHeaderLength(packet);
    if (header < 20 || header > total || total > RequestCapturedLength(packet)) {
        return FRAG_IP_CANNOT_SPLIT;
    }
    if (mtu >= total) {
        pieces[0] = packet;
        packet = nullptr;
        return 1;
    }
    if (mtu < kMinMtu) {
        return FRAG_IP_MTU_TOO_SMALL;
    }

    uint8_t laterOptions[40] = {};
    std::size_t laterOptionsLength = 0;
    if (!copiedOptions(ip + 20, header - 20, laterOptions, laterOptionsLength)) {
        return FRAG_IP_CANNOT_SPLIT;
    }
    const std::size_t laterHeader = 20 + laterOptionsLength;
    const std::size_t firstData = (mtu - header) / 8 * 8;
    const std::size_t laterData = (mtu - laterHeader) / 8 * 8;
    const uint16_t field = static_cast<uint16_t>((ip[6] << 8) | ip[7]);
    const std::size_t ownOffset = static_cast<std::size_t>(field & 0x1FFF) * 8;
    // Offsets of 1..179 bytes are refused downstream: the packet's own (a fragment the inbound
    // check refuses anyway) cannot be split, and the second piece, at ownOffset + firstData,
    // must land past them.
    if (ownOffset != 0 && ownOffset <= FRAG_IP_ATTACK_OFFSET_LIMIT) {
        return FRAG_IP_CANNOT_SPLIT;
    }
    if (firstData == 0 || ownOffset + firstData <= FRAG_IP_ATTACK_OFFSET_LIMIT) {
        return FRAG_IP_MTU_TOO_SMALL;
    }
    const std::size_t data = total - header;
    std::size_t count = 1;
    if (data > firstData) {
        count += (data - firstData + laterData - 1) / laterData;
    }
    if (count > FRAG_IP_MAX_PIECES || (ownOffset + data - 1) / 8 > 0x1FFF) {
        return FRAG_IP_CANNOT_SPLIT;
    }

    const uint16_t keptFlags = field & 0xA000;  // reserved and more-fragments bits
    std::size_t done = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const bool first = j == 0;
        const std::size_t pieceHeader = first ? header : laterHeader;
        const std::size_t room = first ? firstData : laterData;
        const std::size_t slice = data - done < room ? data - done : room;
        _ETH_REQUEST* piece = DuplicateRequestForFragment(packet);
        if (piece == nullptr) {
            releaseAll(pieces, j);
            return FRAG_IP_CANNOT_SPLIT;
        }
        uint8_t* out = RequestPacket(piece);
        if (first) {
            std::memcpy(out + 20, ip + 20, header - 20);
        } else {
            std::memcpy(out + 20, laterOptions, laterOptionsLength);
        }
        std::memcpy(out + pieceHeader, ip + header + done, slice);
        const std::size_t pieceTotal = pieceHeader + slice;
        const bool last = j + 1 == count;
        uint16_t flags = last ? keptFlags : static_cast<uint16_t>(keptFlags | 0x2000);
        flags = static_cast<uint16_t>(flags | ((ownOffset + done) / 8));
        out[0] = static_cast<uint8_t>(0x40 | (pieceHeader / 4));
        out[2] = static_cast<uint8_t>(pieceTotal >> 8);
        out[3] = static_cast<uint8_t>(pieceTotal);
        out[6] = static_cast<uint8_t>(flags >> 8);
        out[7] = static_cast<uint8_t>(flags);
        piece->frame->frameLength = static_cast<uint32_t>(ETH_HEADER_SIZE + pieceTotal);
        RecomputeIpChecksum(piece);
        pieces[j] = piece;
        done += slice;
    }
    ReleaseRequest(packet);
    return static_cast<int>(count);
}

E_PRAX_ERROR FragIPExError(int result) {
    return result == FRAG_IP_MTU_TOO_SMALL ? PRAX_MTU_IS_TOO_SMALL : PRAX_PACKET_TOO_BIG;
}
