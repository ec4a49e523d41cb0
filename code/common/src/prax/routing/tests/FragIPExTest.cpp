#include "packet/PacketChecksum.h"
#include "routing/FragIPEx.h"
#include "tunnel/tests/PraxTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using namespace praxtest;

namespace {

// An IPv4 packet of `length` bytes whose header carries `options` (a multiple of four bytes).
Bytes packetWithOptions(std::size_t length, const Bytes& options, uint16_t fragmentField = 0) {
    Bytes p = makeIpPacket(length, 17, 5);
    Bytes out(p.begin(), p.begin() + 20);
    out.insert(out.end(), options.begin(), options.end());
    out.insert(out.end(), p.begin() + 20, p.begin() + static_cast<long>(length - options.size()));
    out[0] = static_cast<uint8_t>(0x40 | ((20 + options.size()) / 4));
    out[6] = static_cast<uint8_t>(fragmentField >> 8);
    out[7] = static_cast<uint8_t>(fragmentField);
    out[10] = out[11] = 0;
    const uint16_t sum = get_crc16_cksum(out.data(), 20 + options.size());
    std::memcpy(&out[10], &sum, 2);
    return out;
}

std::size_t headerOf(const Bytes& p) {
    return static_cast<std::size_t>(p[0] & 0x0F) * 4;
}
uint16_t fieldOf(const Bytes& p) {
    return static_cast<uint16_t>((p[6] << 8) | p[7]);
}

// Router alert (copied) and record route (not copied), padded to 16 bytes.
const Bytes kOptions = {0x94, 0x04, 0x00, 0x00, 0x07, 0x0B, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};

struct Split {
    int result = 0;
    std::vector<Bytes> pieces;
    _ETH_REQUEST* left = nullptr;  // the packet when it was not taken
    ~Split() { ReleaseRequest(left); }
};

Split split(const Bytes& packet, uint16_t mtu) {
    Split s;
    _ETH_REQUEST* request = makeRequest(packet);
    _ETH_REQUEST* pieces[FRAG_IP_MAX_PIECES] = {};
    s.result = FragIPEx(request, pieces, mtu);
    for (int i = 0; i < s.result; ++i) {
        s.pieces.push_back(packetOf(pieces[i]));
        EXPECT_EQ(pieces[i]->frame->frameLength, s.pieces.back().size() + ETH_HEADER_SIZE);
        ReleaseRequest(pieces[i]);
    }
    s.left = request;
    return s;
}

// Puts the pieces' data back by offset; fails on gaps, overlaps and a missing last piece.
Bytes reassembled(const std::vector<Bytes>& pieces, std::size_t& firstOffset) {
    std::map<std::size_t, Bytes> byOffset;
    bool sawLast = false;
    for (const Bytes& p : pieces) {
        const std::size_t offset = static_cast<std::size_t>(fieldOf(p) & 0x1FFF) * 8;
        byOffset[offset] = Bytes(p.begin() + static_cast<long>(headerOf(p)), p.end());
        sawLast = sawLast || (fieldOf(p) & 0x2000) == 0;
    }
    EXPECT_TRUE(sawLast);
    firstOffset = byOffset.begin()->first;
    Bytes data;
    std::size_t next = firstOffset;
    for (const auto& [offset, bytes] : byOffset) {
        EXPECT_EQ(offset, next);
        data.insert(data.end(), bytes.begin(), bytes.end());
        next = offset + bytes.size();
    }
    return data;
}

TEST(FragIPExTest, SplitsTable) {
    struct Row {
        const char* name;
        Bytes packet;
        uint16_t mtu;
        std::vector<std::size_t> sizes;  // empty: the result is an error
        int error;
    };
    const Bytes plain = makeIpPacket(1400, 17, 9);
    const Row rows[] = {
        {"fits", plain, 1500, {1400}, 0},
        {"exactly fits", plain, 1400, {1400}, 0},
        {"576", plain, 576, {572, 572, 296}, 0},
        {"199", plain, 199, {}, FRAG_IP_MTU_TOO_SMALL},
        {"200: second offset 176", plain, 200, {}, FRAG_IP_MTU_TOO_SMALL},
        {"201", plain, 201, {}, FRAG_IP_MTU_TOO_SMALL},
        {"202", plain, 202, {}, FRAG_IP_MTU_TOO_SMALL},
        {"203", plain, 203, {}, FRAG_IP_MTU_TOO_SMALL},
        {"204: second offset 184", plain, 204, {204, 204, 204, 204, 204, 204, 204, 112}, 0},
        {"1,500 bytes at 204", makeIpPacket(1500, 6, 3), 204, {204, 204, 204, 204, 204, 204, 204, 204, 28}, 0},
        // 36-byte first header, 24-byte later headers.
        {"options at 576", packetWithOptions(1400, kOptions), 576, {572, 576, 300}, 0},
        {"options at 216: second offset 176", packetWithOptions(1400, kOptions), 216, {}, FRAG_IP_MTU_TOO_SMALL},
        {"options at 220", packetWithOptions(1000, kOptions), 220, {220, 216, 216, 216, 216, 36}, 0},
        {"bad option length", packetWithOptions(800, {0x94, 0x09, 0, 0}), 576, {}, FRAG_IP_CANNOT_SPLIT},
        {"option length 1", packetWithOptions(800, {0x07, 0x01, 0, 0}), 576, {}, FRAG_IP_CANNOT_SPLIT},
        {"fragment at 168 bytes", packetWithOptions(800, {}, 21), 576, {}, FRAG_IP_CANNOT_SPLIT},
    };
    for (const Row& r : rows) {
        const Split s = split(r.packet, r.mtu);
        if (r.sizes.empty()) {
            EXPECT_EQ(s.result, r.error) << r.name;
            ASSERT_NE(s.left, nullptr) << r.name;
            EXPECT_EQ(packetOf(s.left), r.packet) << r.name;  // left as it was
            continue;
        }
        ASSERT_EQ(s.result, static_cast<int>(r.sizes.size())) << r.name;
        EXPECT_EQ(s.left, nullptr) << r.name;
        std::vector<std::size_t> sizes;
        for (const Bytes& p : s.pieces) {
            sizes.push_back(p.size());
            EXPECT_LE(p.size(), r.mtu) << r.name;
            EXPECT_EQ(static_cast<std::size_t>((p[2] << 8) | p[3]), p.size()) << r.name;
            EXPECT_EQ(get_crc16_cksum(p.data(), headerOf(p)), 0) << r.name;
            const std::size_t offset = static_cast<std::size_t>(fieldOf(p) & 0x1FFF) * 8;
            EXPECT_TRUE(offset == 0 || offset >= 180) << r.name << " offset " << offset;
        }
        EXPECT_EQ(sizes, r.sizes) << r.name;
        if (s.pieces.size() == 1) {
            EXPECT_EQ(s.pieces[0], r.packet) << r.name;
            continue;
        }
        std::size_t firstOffset = 0;
        const Bytes data = reassembled(s.pieces, firstOffset);
        EXPECT_EQ(firstOffset, 0u);
        EXPECT_EQ(data, Bytes(r.packet.begin() + static_cast<long>(headerOf(r.packet)), r.packet.end())) << r.name;
        const Bytes& first = s.pieces[0];
        ASSERT_EQ(headerOf(first), headerOf(r.packet)) << r.name;
        EXPECT_EQ(Bytes(first.begin() + 20, first.begin() + static_cast<long>(headerOf(first))),
                  Bytes(r.packet.begin() + 20, r.packet.begin() + static_cast<long>(headerOf(r.packet))));
        for (std::size_t i = 1; i < s.pieces.size(); ++i) {
            // Later pieces carry only the router alert, the copied option.
            const Bytes& p = s.pieces[i];
            if (headerOf(r.packet) > 20) {
                ASSERT_EQ(headerOf(p), 24u) << r.name;
                EXPECT_EQ(Bytes(p.begin() + 20, p.begin() + 24), Bytes(kOptions.begin(), kOptions.begin() + 4));
            } else {
                EXPECT_EQ(headerOf(p), 20u);
            }
            EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 20), Bytes(r.packet.begin() + 12, r.packet.begin() + 20));
        }
    }
}

TEST(FragIPExTest, FlagsAndOffsetsContinueThePacketsOwn) {
    struct Row {
        const char* name;
        uint16_t field;       // the packet's flags and offset
        uint16_t lastFlags;   // flags of the last piece
    };
    const Row rows[] = {
        {"whole packet with don't-fragment", 0x4000, 0x0000},
        {"middle fragment at 1,480", 0x2000 | 185, 0x2000},
        {"last fragment at 2,960 with the reserved bit", 0x8000 | 370, 0x8000},
    };
    for (const Row& r : rows) {
        const Bytes packet = packetWithOptions(1000, {}, r.field);
        const Split s = split(packet, 576);
        ASSERT_EQ(s.result, 2) << r.name;
        const std::size_t own = static_cast<std::size_t>(r.field & 0x1FFF);
        EXPECT_EQ(fieldOf(s.pieces[0]), (r.field & 0x8000) | 0x2000 | own) << r.name;
        EXPECT_EQ(fieldOf(s.pieces[1]), r.lastFlags | (own + 552 / 8)) << r.name;
    }
}

TEST(FragIPExTest, ErrorCodes) {
    EXPECT_EQ(FragIPExError(FRAG_IP_MTU_TOO_SMALL), PRAX_MTU_IS_TOO_SMALL);
    EXPECT_EQ(FragIPExError(FRAG_IP_CANNOT_SPLIT), PRAX_PACKET_TOO_BIG);
}

}  // namespace
