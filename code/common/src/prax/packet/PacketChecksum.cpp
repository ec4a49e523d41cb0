#include "packet/PacketChecksum.h"

#include "packet/EthRequest.h"

#include <algorithm>
#include <cstring>

namespace {

// 64-bit sum: no carry is lost however long the data.
uint64_t addWords(uint64_t sum, const uint8_t* bytes, std::size_t length) {
    while (length >= 2) {
        uint16_t word;
        std::memcpy(&word, bytes, 2);
        sum += word;
        bytes += 2;
        length -= 2;
    }
    if (length == 1) {
        uint8_t last[2] = {bytes[0], 0};
        uint16_t word;
        std::memcpy(&word, last, 2);
        sum += word;
    }
    return sum;
}

uint16_t fold(uint64_t sum) {
    while ((sum >> 16) != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(sum);
}

}  // namespace

uint16_t get_crc16_cksum(const void* words, std::size_t length) {
    return static_cast<uint16_t>(~fold(addWords(0, static_cast<const uint8_t*>(words), length)));
}

void RecomputeIpChecksum(_ETH_REQUEST* request) {
    uint8_t* ip = RequestPacket(request);
    const std::size_t headerLength = std::max<std::size_t>(GetIpHeaderLength(request), 20);
    ip[10] = 0;
    ip[11] = 0;
    const uint16_t sum = get_crc16_cksum(ip, headerLength);
    std::memcpy(ip + 10, &sum, 2);
}

void AdjustTCPChecksum(_ETH_REQUEST* request) {
    const std::size_t headerLength = GetIpHeaderLength(request);
    const std::size_t totalLength = GetIpTotalLength(request);
    if (headerLength < 20 || totalLength > RequestCapturedLength(request) ||
        headerLength + 20 > totalLength) {
        return;
    }
    uint8_t* ip = RequestPacket(request);
    uint8_t* tcp = ip + headerLength;
    const std::size_t segmentLength = totalLength - headerLength;
    tcp[16] = 0;
    tcp[17] = 0;
    uint8_t pseudo[12];
    std::memcpy(pseudo, ip + 12, 8);
    pseudo[8] = 0;
    pseudo[9] = ip[9];
    pseudo[10] = static_cast<uint8_t>(segmentLength >> 8);
    pseudo[11] = static_cast<uint8_t>(segmentLength);
    const uint64_t sum = addWords(addWords(0, pseudo, sizeof pseudo), tcp, segmentLength);
    const uint16_t checksum = static_cast<uint16_t>(~fold(sum));
    std::memcpy(tcp + 16, &checksum, 2);
}

uint16_t UpdateChecksum(uint16_t checksum, const void* before, const void* after, std::size_t length) {
    // One's-complement update: ~(~HC + ~m + m') over the changed words.
    uint64_t sum = static_cast<uint16_t>(~checksum);
    const auto* oldBytes = static_cast<const uint8_t*>(before);
    const auto* newBytes = static_cast<const uint8_t*>(after);
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        uint16_t oldWord;
        uint16_t newWord;
        std::memcpy(&oldWord, oldBytes + i, 2);
        std::memcpy(&newWord, newBytes + i, 2);
        sum += static_cast<uint16_t>(~oldWord);
        sum += newWord;
    }
    return static_cast<uint16_t>(~fold(sum));
}
