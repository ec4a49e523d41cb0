// A packet path on crafted packets, without a kernel: the policy lists with a client's four
// entries to one gateway, a fake route table that reads and writes ICMP fragmentation-needed
// messages, and a gateway side that seals datagrams with the same keys.
#pragma once

#include "packet/EthRequest.h"
#include "packet/PacketChecksum.h"
#include "packet/TunnelRecognizer.h"
#include "policies/PolicyAlgorithms.h"
#include "policies/PolicyLists.h"
#include "policies/tests/PolicyTestSupport.h"
#include "service/packetpath/PacketPathHost.h"
#include "service/packetpath/PacketRouting.h"
#include "service/packetpath/TunnelPacketPath.h"
#include "service/packetpath/VirtualAddresses.h"
#include "service/settings/XANTSetting.h"
#include "service/statistics/Statistics.h"
#include "service/statistics/TrafficStatistics.h"
#include "tunnel/QCompress.h"
#include "tunnel/TunnelCodec.h"
#include "tunnel/tests/PraxTestSupport.h"

#include <arpa/inet.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace pathtest {

// Throws instead of using a test macro, so helpers that return values can stop a test from any
// depth; the test framework reports the exception as a failure.
inline void require(bool condition, const char* what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

using policytest::ip;
using praxtest::Bytes;

// The Internet checksum over big-endian 16-bit words. The result is a host-order number, which
// callers store high byte first. The bytes 45 00 00 1C sum to 0x451C and give 0xBAE3.
inline uint16_t checksum(const uint8_t* data, std::size_t length) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    }
    // An odd last byte counts as the high half of a word padded with zero: 0x5A adds 0x5A00.
    if (length % 2 != 0) {
        sum += uint32_t(data[length - 1]) << 8;
    }
    // A loop, because adding the carry can carry again: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

// IPv4 packet; `fragment` is the flags/offset word (host order). UDP without checksum.
inline Bytes ipPacket(uint32_t src, uint32_t dst, uint8_t protocol, std::size_t length, uint16_t fragment = 0,
                      uint16_t sport = 4000, uint16_t dport = 53) {
    // Indexing is unchecked: `length` must be at least 20, and 28 for UDP at offset 0. Addresses
    // come in network order and are copied as they are; ports are in host order. Bytes that are
    // not set below keep the filler 0x5A.
    Bytes p(length, 0x5A);
    p[0] = 0x45;
    p[1] = 0;
    p[2] = uint8_t(length >> 8);
    p[3] = uint8_t(length);
    p[4] = 0x12;
    p[5] = 0x34;
    p[6] = uint8_t(fragment >> 8);
    p[7] = uint8_t(fragment);
    p[8] = 64;
    p[9] = protocol;
    // The checksum field must be zero while the header is summed; the result is written into it at
    // the end.
    p[10] = p[11] = 0;
    std::memcpy(&p[12], &src, 4);
    std::memcpy(&p[16], &dst, 4);
    // Just the piece at offset 0 has a UDP header. The mask drops the flag bits, so a first
    // fragment (0x2000) gets its ports, while a later one keeps filler there.
    if (protocol == 17 && (fragment & 0x1FFF) == 0) {
        p[20] = uint8_t(sport >> 8);
        p[21] = uint8_t(sport);
        p[22] = uint8_t(dport >> 8);
        p[23] = uint8_t(dport);
        p[24] = uint8_t((length - 20) >> 8);
        p[25] = uint8_t(length - 20);
        p[26] = p[27] = 0;
    }
    const uint16_t sum = checksum(p.data(), 20);
    p[10] = uint8_t(sum >> 8);
    p[11] = uint8_t(sum);
    return p;
}

// ICMP type 3 code 4 from `src` to `dst` quoting a header to `quoted`.
inline Bytes fragmentationNeeded(uint32_t src, uint32_t dst, uint32_t quoted, uint16_t mtu) {
    // 56 bytes are 20 of IP header, 8 of ICMP header and 28 of quoted packet, itself an IP header
    // and the first 8 bytes after it.
    Bytes p = ipPacket(src, dst, 1, 56);
    uint8_t* icmp = &p[20];
    // Clears the filler, so that the unused bytes and the checksum field are zero before the sum
    // is taken.
    std::memset(icmp, 0, 36);
    icmp[0] = 3;
    icmp[1] = 4;
    // The next hop's MTU lies in bytes 6-7 of the ICMP header, high byte first: 1400 is stored as
    // 05 78.
    icmp[6] = uint8_t(mtu >> 8);
    icmp[7] = uint8_t(mtu);
    // The quoted packet runs the other way: its source is the host that receives this message.
    Bytes inner = ipPacket(dst, quoted, 17, 28);
    std::memcpy(icmp + 8, inner.data(), 28);
    const uint16_t sum = checksum(icmp, 36);
    icmp[2] = uint8_t(sum >> 8);
    icmp[3] = uint8_t(sum);
    return p;
}

struct Routing : PacketRouting {
    std::vector<std::pair<uint32_t, uint16_t>> updates;
    std::vector<uint16_t> answered;

    static bool isTooBig(const _ETH_REQUEST* r) {
        const uint8_t* p = RequestPacket(r);
        // Offsets 20 and 21 are the ICMP type and code behind an IP header without options; the
        // length test comes before they are read.
        return p[9] == 1 && RequestCapturedLength(r) >= 56 && p[20] == 3 && p[21] == 4;
    }
    std::optional<uint32_t> tooBigMtu(const _ETH_REQUEST* r) const override {
        if (!isTooBig(r)) {
            return std::nullopt;
        }
        const uint8_t* p = RequestPacket(r);
        return uint32_t(p[26]) << 8 | p[27];
    }
    uint32_t tooBigQuotedDestination(const _ETH_REQUEST* r) const override {
        uint32_t a = 0;
        // 28 skips the outer IP header and the ICMP header; 16 more is the destination field of
        // the quoted header.
        std::memcpy(&a, RequestPacket(r) + 28 + 16, 4);
        return a;
    }
    bool updateRouteMtu(uint32_t destination, uint16_t mtu) override {
        // Refused updates are recorded too; the result alone tells them apart.
        updates.emplace_back(destination, mtu);
        return mtu >= 304;
    }
    _ETH_REQUEST* makePacketTooBig(const _ETH_REQUEST* big, uint32_t source, uint32_t destination,
                                   uint16_t mtu) override {
        uint32_t to = destination;
        // Destination 0 means the answer goes back to the big packet's own source, read from
        // offset 12.
        if (to == 0) {
            std::memcpy(&to, RequestPacket(big) + 12, 4);
        }
        uint32_t quoted = 0;
        std::memcpy(&quoted, RequestPacket(big) + 16, 4);
        answered.push_back(mtu);
        return praxtest::makeRequest(fragmentationNeeded(source, to, quoted, mtu));
    }
};

constexpr uint32_t kSpiOut = 100;
constexpr uint32_t kSpiIn = 101;

// Serves as the packet path's host and owns what the path asks for: settings, policy lists,
// tables, compressors and statistics. The same object plays the gateway, with the same two keys.
// Member order matters: policyHost must exist before lists, which is built from it.
struct Path : PacketPathHost {
    policytest::FakeHost policyHost;
    CPolicyLists lists{policyHost};
    XANTSetting settings;
    std::vector<std::unique_ptr<QCompress>> compressors;
    Routing routes;
    NoVirtualAddresses none;
    quilox::TrafficStatistics statistics;
    TunnelPacketPath path;

    const uint32_t client = ip("192.168.1.10");
    const uint32_t gateway = ip("192.168.1.1");
    const uint32_t server = ip("10.1.2.3");
    unsigned char hashKey[PRAX_KEY_BYTES] = {};
    unsigned char cipherKey[PRAX_KEY_BYTES] = {};

    Path() {
        settings.PraxPort = htons(999);
        PROT_PORT[0] = 17;
        PROT_PORT[1] = htons(999);
        // One compressor for each of the two workers; compression() looks them up with at(), so
        // worker 2 throws instead of reading past the end.
        for (int i = 0; i < 2; ++i) {
            compressors.push_back(std::make_unique<QCompress>());
        }
        for (int i = 0; i < PRAX_KEY_BYTES; ++i) {
            hashKey[i] = uint8_t(0x40 + i);
            cipherKey[i] = uint8_t(0x90 + i);
        }
        // During this constructor a virtual call still reaches Path's own overrides. The tables of
        // a derived class such as TablesPath are used by the calls that come later.
        path.attach(this);
        // The statistics object is shared by the whole process, so counts left by an earlier test
        // must go before this one compares its own.
        quilox::Statistics::instance().resetStatistics();
    }

    const XANTSetting& runningSettings() const override { return settings; }
    const std::vector<uint32_t>& hostAddressList() const override { return policyHost.hosts; }
    CPolicyLists& policies() override { return lists; }
    PacketRouting& routing() override { return routes; }
    VirtualAddresses& virtualAddresses() override { return none; }
    QCompress& compression(std::size_t worker) override { return *compressors.at(worker); }
    uint16_t dynamicPortOffset() const override { return 0; }
    quilox::ITrafficStatistics* trafficStatistics() override { return &statistics; }
    void routeProbeAnswered() override {}

    std::unique_ptr<CSPADEntry> entry(uint32_t type, uint32_t src, uint32_t srcMask, uint32_t dst, uint32_t dstMask,
                                      EAction action) {
        auto e = std::make_unique<CSPADEntry>();
        e->type = type;
        e->userId = 7;
        e->srcAddr = src;
        e->srcMask = srcMask;
        e->dstAddr = dst;
        e->dstMask = dstMask;
        e->action = action;
        // Asks for no virtual address. RouteLearningTest sets this word to 0 to make an entry ask
        // for one.
        e->vipWord = SPAD_NONE;
        // Entries that forward or reject seal nothing, so they get no algorithms and no keys.
        if (action == ACTION_APPLY) {
            e->hashAlg = policyAlgorithmId("sha1");
            e->cipherAlg = policyAlgorithmId("aes");
            std::memcpy(e->hashKey, hashKey, sizeof hashKey);
            std::memcpy(e->cipherKey, cipherKey, sizeof cipherKey);
        }
        return e;
    }

    // The four entries of a server access policy for 10.1.0.0/16 through the gateway.
    void addClientPolicy(uint8_t compression = 0) {
        const uint32_t net = ip("10.1.0.0");
        const uint32_t mask = ip("255.255.0.0");
        // A packet is looked up twice, inbound and then outbound. From client to server it passes
        // inForward and is sealed by `out`; from server to client it is opened by `in` and leaves
        // through outForward. Without the forward entries the second half of each way would find
        // nothing.
        auto out = entry(SPAD_SOURCE_OUTBOUND, client, 0xFFFFFFFF, net, mask, ACTION_APPLY);
        out->sa.spi = kSpiOut;
        out->sa.ip = {client, gateway};
        out->sa.udp = {htons(999), htons(999)};
        out->outerSrc = client;
        out->outerDst = gateway;
        auto in = entry(SPAD_DESTINATION_INBOUND, net, mask, client, 0xFFFFFFFF, ACTION_APPLY);
        in->sa.spi = kSpiIn;
        in->sa.ip.srcAddr = gateway;
        in->sa.udp.srcPort = htons(999);
        in->outerSrc = gateway;
        auto inForward = entry(SPAD_SOURCE_INBOUND, client, 0xFFFFFFFF, net, mask, ACTION_FORWARD);
        auto outForward = entry(SPAD_DESTINATION_OUTBOUND, net, mask, client, 0xFFFFFFFF, ACTION_FORWARD);
        // Set before the entries are moved into the lists: after the moves these unique_ptrs are
        // empty.
        for (CSPADEntry* e : {out.get(), in.get(), inForward.get(), outForward.get()}) {
            e->compression = compression;
        }
        require(lists.AddPolicy(std::move(out), PolicyList::GeneralInbound, true), "outbound entry");
        require(lists.AddPolicy(std::move(inForward), PolicyList::GeneralInbound, true), "inbound forward entry");
        require(lists.AddPolicy(std::move(in), PolicyList::GeneralInbound, true), "inbound entry");
        require(lists.AddPolicy(std::move(outForward), PolicyList::GeneralInbound, true), "outbound forward entry");
    }

    // A datagram the gateway seals under `spi` with sequence number `sequence`; null when the
    // inner bytes cannot be sealed.
    _ETH_REQUEST* sealedByGateway(const Bytes& inner, uint32_t spi, uint32_t sequence, uint8_t compression = 0) {
        // Uses the keys of the client's entries but its own association, so the caller is free to
        // pick any SPI and sequence number, including repeated or unknown ones.
        praxtest::Association sa(false, "aes", cipherKey, "sha1", hashKey);
        sa.sa.spi = spi;
        sa.sa.sequence = sequence;
        sa.sa.ip = {gateway, client};
        sa.sa.udp = {htons(999), htons(999)};
        _ETH_REQUEST* request = praxtest::makeRequest(inner);
        QCompress compressor;
        if (EncapsulateEthernetPacket(&compressor, &sa.sa, compression, request, 0, 0, false) != OK) {
            ReleaseRequest(request);
        }
        return request;
    }
    _ETH_REQUEST* fromGateway(const Bytes& inner, uint32_t spi, uint32_t sequence, uint8_t compression = 0) {
        _ETH_REQUEST* request = sealedByGateway(inner, spi, sequence, compression);
        require(request != nullptr, "the gateway could not seal the packet");
        return request;
    }
    // The inner packet of a datagram sent to the gateway, as the gateway opens it (bytes 1-2
    // of the tunnel header, little-endian, announce a compressed body).
    Bytes openedByGateway(const Bytes& datagram, uint8_t compression) {
        praxtest::Association sa(true, "aes", cipherKey, "sha1", hashKey);
        _ETH_REQUEST* request = praxtest::makeRequest(datagram);
        QCompress compressor;
        // Offset 29 is 20 bytes of IP header, 8 of UDP header and 1 of tunnel type. The bytes E8
        // 03 announce 1000. A datagram that is too short makes at() throw.
        const uint16_t announced = uint16_t(datagram.at(29) | datagram.at(30) << 8);
        const E_PRAX_ERROR code = DecapsulateEthernetPacket(&compressor, &sa.sa, compression, request, 0, announced);
        // A datagram that does not open gives empty bytes, which a test sees as a wrong size.
        const Bytes inner = code == OK ? praxtest::packetOf(request) : Bytes();
        ReleaseRequest(request);
        return inner;
    }

    // Runs one packet; the verdict, the code, and the packet as it leaves.
    struct Result {
        PacketVerdict verdict;
        E_PRAX_ERROR code;
        Bytes packet;
    };
    Result run(_ETH_REQUEST* request, std::size_t worker = 0) {
        // Braced initialisers run from left to right, so the packet is processed before its code
        // is read and its bytes are copied. The copy must also come before the release below.
        Result result{path.process(request, worker), path.lastCode(worker), praxtest::packetOf(request)};
        ReleaseRequest(request);
        return result;
    }
    Result run(const Bytes& packet) { return run(praxtest::makeRequest(packet)); }
};

// Reads byte by byte, so neither the host's byte order nor the alignment of `p` matters.
inline uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace pathtest
