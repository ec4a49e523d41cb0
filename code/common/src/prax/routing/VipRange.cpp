#include "routing/VipRange.h"

namespace {

bool poolFirstByte(uint32_t firstByte) {
    return firstByte >= 1 && firstByte <= 223 && firstByte != 127;
}

// Pool first-byte values below `firstByte` (0..256).
uint64_t poolFirstBytesBelow(uint64_t firstByte) {
    uint64_t count = firstByte <= 1 ? 0 : (firstByte > 224 ? 223 : firstByte - 1);
    if (firstByte > 127) {
        --count;
    }
    return count;
}

// Pool addresses in [0, end), end up to 2^32.
uint64_t poolAddressesBelow(uint64_t end) {
    const uint64_t block = end >> 8;         // whole /24 blocks below end
    const uint64_t firstByte = block >> 16;  // whole first-byte values below end
    uint64_t blocks = poolFirstBytesBelow(firstByte) * 65536;
    if (firstByte < 256 && poolFirstByte(static_cast<uint32_t>(firstByte))) {
        blocks += block & 0xFFFF;
    }
    uint64_t count = blocks * 254;
    const uint64_t rest = end & 0xFF;  // last bytes 0..rest-1 of the partial block
    if (firstByte < 256 && poolFirstByte(static_cast<uint32_t>(firstByte)) && rest > 1) {
        count += (rest > 255 ? 255 : rest) - 1;
    }
    return count;
}

}  // namespace

bool IsPoolAddress(uint32_t address) {
    const uint32_t last = address & 0xFF;
    return last != 0 && last != 255 && poolFirstByte(address >> 24);
}

uint64_t CountPoolAddresses(uint32_t first, uint32_t last) {
    if (first > last) {
        return 0;
    }
    return poolAddressesBelow(static_cast<uint64_t>(last) + 1) - poolAddressesBelow(first);
}

bool NextPoolAddress(uint32_t from, uint32_t last, uint32_t& address) {
    uint64_t a = from;
    while (a <= last) {
        const uint32_t firstByte = static_cast<uint32_t>(a >> 24);
        if (!poolFirstByte(firstByte)) {
            a = (static_cast<uint64_t>(firstByte) + 1) << 24;  // next first byte, .0.0.0
            continue;
        }
        const uint32_t lastByte = static_cast<uint32_t>(a & 0xFF);
        if (lastByte == 0) {
            ++a;
            continue;
        }
        if (lastByte == 255) {
            a += 2;
            continue;
        }
        address = static_cast<uint32_t>(a);
        return true;
    }
    return false;
}
