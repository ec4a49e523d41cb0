/*
 * Runs the tunnel codec on whole Ethernet requests and checks the outer bytes, the returned codes
 * and the recovered inner packet. Datagrams made by encapsulate are opened by decapsulate and by
 * openTunnel, and datagrams sealed with OpenSSL are opened by decapsulate, so the codec is not
 * just compared with itself. Pair supplies a sending and a receiving association over the same
 * keys. The parameterised tests run over cipher and hash combinations; the TunnelRulesTest cases
 * fix the limits, the trailer rules and the error codes for damaged input.
 */
#include "packet/EthRequest.h"
#include "packet/PacketChecksum.h"
#include "tunnel/QCompress.h"
#include "tunnel/TunnelCodec.h"
#include "tunnel/TunnelHeaders.h"
#include "tunnel/tests/OpenSslTunnel.h"
#include "tunnel/tests/PraxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>

using namespace praxtest;

namespace {

// The tunnel header starts after 20 + 8 outer bytes, so its bytes 1-2 stand at 29 and 30, low byte
// first. The packet must have at least 31 bytes and no IP options.
uint16_t announced(const Bytes& outer) {
    return static_cast<uint16_t>(outer[29] | outer[30] << 8);
}

Bytes tunnelOf(const Bytes& outer) {
    return Bytes(outer.begin() + 28, outer.end());
}

// Both associations are built from `keys`, so it has to stay declared before them: members are
// initialised in declaration order. An empty cipher name is passed on as null.
struct Pair {
    SuiteKeys keys;
    Association send;
    Association receive;
    explicit Pair(const std::string& cipher, const std::string& hash, uint8_t seed = 1)
        : keys(makeKeys(cipher, hash, seed)),
          send(false, cipher.empty() ? nullptr : cipher.c_str(), keys.cipherKey, hash.c_str(), keys.hashKey),
          receive(true, cipher.empty() ? nullptr : cipher.c_str(), keys.cipherKey, hash.c_str(), keys.hashKey) {}
};

// Encapsulates `inner` with a copy of the sending association; returns the outer packet.
E_PRAX_ERROR encapsulate(QCompress& qc, Pair& pair, const Bytes& inner, uint8_t compression,
                         Bytes& outer, uint32_t sequence = 5) {
    // The call changes the association it is given, so each one gets a fresh copy and pair.send.sa
    // keeps its ports and sequence for the next.
    S_BSAD copy = pair.send.sa;
    copy.sequence = sequence;
    copy.udp = {htons(4500), htons(4500)};
    _ETH_REQUEST* request = makeRequest(inner);
    E_PRAX_ERROR rc = EncapsulateEthernetPacket(&qc, &copy, compression, request, 0, 0, false);
    // Read whatever the return code is, so that a test can also see what a refused request still
    // holds.
    outer = packetOf(request);
    ReleaseRequest(request);
    return rc;
}

E_PRAX_ERROR decapsulate(QCompress& qc, Pair& pair, const Bytes& outer, uint8_t compression, Bytes& inner) {
    _ETH_REQUEST* request = makeRequest(outer);
    // The receiver's caller passes the announced length, read here from the datagram. A datagram
    // too short to hold the field gets 0.
    E_PRAX_ERROR rc = DecapsulateEthernetPacket(&qc, &pair.receive.sa, compression, request, 0,
                                                outer.size() > 30 ? announced(outer) : 0);
    inner = packetOf(request);
    ReleaseRequest(request);
    return rc;
}

using Suite = std::tuple<std::string, std::string>;

class TunnelSuiteTest : public ::testing::TestWithParam<Suite> {
protected:
    QCompress qc;
};

TEST_P(TunnelSuiteTest, RoundTripKeepsInnerPacketAndBuildsOuterHeaders) {
    const auto& [cipher, hash] = GetParam();
    Pair pair(cipher, hash);
    ASSERT_EQ(pair.send.status, 1);
    ASSERT_EQ(pair.receive.status, 1);
    for (uint8_t compression : {0, 1}) {
        // 199 and 200 lie on either side of PRAX_COMPRESS_MIN, and 20 is a header without payload.
        // 1400 still fits the frame limit with the longest ICV: 14 + 28 + 12 + 1408 + 32 = 1494.
        for (std::size_t length : {20u, 199u, 200u, 777u, 1400u}) {
            for (bool compressible : {false, true}) {
                SCOPED_TRACE(std::to_string(length) + " c=" + std::to_string(compression) +
                             " z=" + std::to_string(compressible));
                const Bytes inner = makeIpPacket(length, 17, static_cast<uint32_t>(length), compressible);
                Bytes outer;
                ASSERT_EQ(encapsulate(qc, pair, inner, compression, outer), OK);
                ASSERT_GE(outer.size(), 28u);
                EXPECT_EQ(outer[0], 0x45);
                EXPECT_EQ((outer[2] << 8 | outer[3]), static_cast<int>(outer.size()));
                EXPECT_EQ(outer[6], 0x40);
                EXPECT_EQ(outer[8], 128);
                EXPECT_EQ(outer[9], 17);
                // Summing a header that includes its correct checksum gives 0.
                EXPECT_EQ(get_crc16_cksum(outer.data(), 20), 0);
                EXPECT_EQ((outer[24] << 8 | outer[25]), static_cast<int>(outer.size() - 20));
                EXPECT_EQ(outer[26] | outer[27], 0);
                EXPECT_EQ(outer[28], 1);
                // All three conditions are needed. The pseudo-random payload does not shrink, so
                // it travels uncompressed and announces 0 even with the flag set.
                const bool compressed = compression == 1 && compressible && length >= 200;
                EXPECT_EQ(announced(outer), compressed ? length : 0u);
                // cipherOf knows no such cipher, so openTunnel would return the body still
                // encrypted; the round trip below is the check for that suite.
                if (cipher != "zelk2fast") {
                    Bytes body;
                    ASSERT_TRUE(openTunnel(pair.keys, tunnelOf(outer), body));
                    if (!compressed) {
                        EXPECT_EQ(body, padBody(pair.keys, inner));
                    } else {
                        EXPECT_LT(body.size(), length);
                    }
                }
                Bytes back;
                ASSERT_EQ(decapsulate(qc, pair, outer, compression, back), OK);
                EXPECT_EQ(back, inner);
            }
        }
    }
}

// A class of its own allows a separate list of suites below, without the cipher that the OpenSSL
// helper cannot produce.
class OpenSslSealedTest : public TunnelSuiteTest {};

TEST_P(OpenSslSealedTest, DecapsulatesWhatOpenSslSealed) {
    const auto& [cipher, hash] = GetParam();
    Pair pair(cipher, hash, 9);
    // With a 16-byte block these lengths give pad counts of 10, 0, 13 and 6; 46 + 2 is exactly
    // three blocks. Without a cipher the count is 0 for all of them.
    for (std::size_t length : {20u, 46u, 513u, 1400u}) {
        const Bytes inner = makeIpPacket(length, 6, 3);
        const Bytes outer = outerDatagram(
            sealTunnel(pair.keys, 1, 0, pair.receive.sa.spi, 77, padBody(pair.keys, inner)), 4500);
        Bytes back;
        ASSERT_EQ(decapsulate(qc, pair, outer, 0, back), OK) << length;
        EXPECT_EQ(back, inner);
    }
}

INSTANTIATE_TEST_SUITE_P(Suites, TunnelSuiteTest,
                         ::testing::Combine(::testing::Values("aes", "aes256", "zelk2fast", ""),
                                            ::testing::Values("md5", "sha1", "sha256")));
INSTANTIATE_TEST_SUITE_P(Suites, OpenSslSealedTest,
                         ::testing::Combine(::testing::Values("aes", "aes256", ""),
                                            ::testing::Values("md5", "sha1", "sha256")));

class TunnelRulesTest : public ::testing::Test {
protected:
    QCompress qc;
    Pair aes{"aes", "sha1"};
    Pair plain{"", "sha1"};
};

// The 199-byte packet would shrink but is too short, the 1400-byte one is long enough but does not
// shrink, and the 200-byte one meets both conditions.
TEST_F(TunnelRulesTest, CompressionOnlyWhenLongEnoughAndShorter) {
    Bytes outer;
    ASSERT_EQ(encapsulate(qc, aes, makeIpPacket(199, 17, 1, true), 1, outer), OK);
    EXPECT_EQ(announced(outer), 0);
    ASSERT_EQ(encapsulate(qc, aes, makeIpPacket(1400, 17, 1, false), 1, outer), OK);
    EXPECT_EQ(announced(outer), 0);
    ASSERT_EQ(encapsulate(qc, aes, makeIpPacket(200, 17, 1, true), 1, outer), OK);
    EXPECT_EQ(announced(outer), 200);
}

TEST_F(TunnelRulesTest, PaddingAndTrailer) {
    // 30 + 2 is a whole block: pad count 0.
    const Bytes inner = makeIpPacket(30, 17, 2);
    Bytes outer;
    ASSERT_EQ(encapsulate(qc, aes, inner, 0, outer), OK);
    // Outer headers, tunnel header, two cipher blocks and a SHA-1 ICV: 92 bytes.
    EXPECT_EQ(outer.size(), 28u + 12 + 32 + 20);
    Bytes body;
    ASSERT_TRUE(openTunnel(aes.keys, tunnelOf(outer), body));
    EXPECT_EQ(body[30], 0);
    EXPECT_EQ(body[31], 4);
    // Without a cipher the body ends 00 04 and the ICV follows.
    ASSERT_EQ(encapsulate(qc, plain, makeIpPacket(41, 17, 2), 0, outer), OK);
    EXPECT_EQ(outer.size(), 28u + 12 + 43 + 20);
    EXPECT_EQ(outer[28 + 12 + 41], 0);
    EXPECT_EQ(outer[28 + 12 + 42], 4);
}

TEST_F(TunnelRulesTest, HeaderCarriesSpiSequenceAndType) {
    S_BSAD copy = aes.send.sa;
    copy.spi = 7;
    copy.sequence = 0xA1B2C3D4;
    copy.udp = {htons(5000), htons(5001)};
    _ETH_REQUEST* request = makeRequest(makeIpPacket(64, 17, 3));
    ASSERT_EQ(EncapsulateEthernetPacket(&qc, &copy, 0, request, 0, 3, true), OK);
    const Bytes outer = packetOf(request);
    ReleaseRequest(request);
    EXPECT_EQ(outer[28], 3);
    // Bytes 4-11 of the tunnel header: the SPI, then the sequence number, both low byte first.
    EXPECT_EQ(Bytes(outer.begin() + 32, outer.begin() + 40), (Bytes{7, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1}));
    // The offset is added to the port as stored in network order.
    const uint16_t stored = static_cast<uint16_t>(htons(5000) + 3);
    uint16_t source;
    std::memcpy(&source, &outer[20], 2);
    EXPECT_EQ(source, stored);
    // The shifted port is also left in the caller's association, so using the same copy again
    // would add the offset twice.
    EXPECT_EQ(copy.udp.srcPort, stored);
    EXPECT_EQ((outer[22] << 8 | outer[23]), 5001);
}

TEST_F(TunnelRulesTest, IdentificationSkipsZero) {
    // The first datagram takes 65535 and the counter wraps to 0. The second draws 0, drops it and
    // gets 1.
    PRAX_IP_IDENTIFICATION = 65535;
    Bytes first;
    Bytes second;
    ASSERT_EQ(encapsulate(qc, aes, makeIpPacket(64, 17, 4), 0, first), OK);
    ASSERT_EQ(encapsulate(qc, aes, makeIpPacket(64, 17, 4), 0, second), OK);
    EXPECT_EQ((first[4] << 8 | first[5]), 65535);
    EXPECT_EQ((second[4] << 8 | second[5]), 1);
}

TEST_F(TunnelRulesTest, FrameLongerThan1500IsRefusedUnchanged) {
    Bytes outer;
    const Bytes fits = makeIpPacket(1424, 17, 5);  // 14 + 28 + 12 + 1426 + 20 = 1500
    ASSERT_EQ(encapsulate(qc, plain, fits, 0, outer), OK);
    // packetOf leaves out the 14-byte link header: 1500 - 14 = 1486.
    EXPECT_EQ(outer.size(), 1486u);
    const Bytes tooLong = makeIpPacket(1425, 17, 5);
    EXPECT_EQ(encapsulate(qc, plain, tooLong, 0, outer), PRAX_ETHERNET_LONG_PAYLOAD);
    // The refusal must come before the request is written to, so the original packet is still
    // there.
    EXPECT_EQ(outer, tooLong);
    // Padding counts towards the limit: 1430 + 2 is rounded up to 1440, and 14 + 28 + 12 + 1440 +
    // 20 = 1514.
    EXPECT_EQ(encapsulate(qc, aes, makeIpPacket(1430, 17, 5), 0, outer), PRAX_ETHERNET_LONG_PAYLOAD);
}

TEST_F(TunnelRulesTest, MissingHandlesAndBadInnerLengths) {
    _ETH_REQUEST* request = makeRequest(makeIpPacket(64, 17, 6));
    EXPECT_EQ(EncapsulateEthernetPacket(&qc, nullptr, 0, request, 0, 0, false), PRAX_INVALID_CRYPTO_HANDLE);
    S_BSAD noHash = aes.send.sa;
    // Only the copy points to this array. The fixture keeps its own array and closes those handles
    // itself.
    CryptoState* none[1] = {nullptr};
    noHash.hashHandles = none;
    EXPECT_EQ(EncapsulateEthernetPacket(&qc, &noHash, 0, request, 0, 0, false), PRAX_INVALID_HASHKEY_HANDLE);
    RequestPacket(request)[2] = 0x05;  // total length 1344 > captured 64
    S_BSAD copy = aes.send.sa;
    EXPECT_EQ(EncapsulateEthernetPacket(&qc, &copy, 0, request, 0, 0, false), PRAX_INVALID_IP_LENGTH);
    ReleaseRequest(request);
}

// Damaged datagrams, each sealed (so the ICV matches unless the row breaks it) and opened
// with the aes + sha1 association.
struct Damage {
    const char* name;
    std::function<Bytes(const SuiteKeys&, uint32_t spi)> build;
    // The flag handed to the decapsulation, not a property of the datagram; the last row alone
    // sets it.
    uint8_t compression;
    E_PRAX_ERROR expected;
};

Bytes sealed(const SuiteKeys& k, uint32_t spi, const Bytes& body, uint8_t type = 1, uint16_t unc = 0) {
    return outerDatagram(sealTunnel(k, type, unc, spi, 9, body), 4500);
}

// 60 + 2 is padded to 64 bytes, so the body ends with two zero bytes, pad count 2 and next header
// 4.
Bytes innerBody(const SuiteKeys& k) {
    return padBody(k, makeIpPacket(60, 17, 8));
}

// Rows that change the body or type before sealing carry a matching ICV and so reach the later
// checks. The rows that flip a bit afterwards must stop at the ICV. The row cut to 61 bytes has
// lost its real ICV as well, yet expects the length code, which fixes that the length is checked
// first.
TEST_F(TunnelRulesTest, DamagedDatagramsGiveTheirCodes) {
    // In the outer packet the sequence number starts at byte 36 and the body at 40, hence the
    // flips at 36 and 45. Pad count 16 is one more than a 16-byte block can need, and 15 exceeds
    // the 14 bytes before the trailer. Count 10 in a 32-byte body covers bytes 20-29, so the 1 at
    // byte 20 is a pad byte. Clearing the cipher name seals 17 or 2 bytes as they are, lengths
    // that encryption could not give.
    const std::vector<Damage> rows = {
        {"flipped ICV", [](const SuiteKeys& k, uint32_t s) { Bytes o = sealed(k, s, innerBody(k)); o.back() ^= 1; return o; }, 0, PRAX_INTEGRITY_ERR},
        {"flipped ciphertext", [](const SuiteKeys& k, uint32_t s) { Bytes o = sealed(k, s, innerBody(k)); o[45] ^= 0x80; return o; }, 0, PRAX_INTEGRITY_ERR},
        {"flipped sequence", [](const SuiteKeys& k, uint32_t s) { Bytes o = sealed(k, s, innerBody(k)); o[36] ^= 1; return o; }, 0, PRAX_INTEGRITY_ERR},
        {"type 3", [](const SuiteKeys& k, uint32_t s) { return sealed(k, s, innerBody(k), 3); }, 0, PRAX_INVALID_PAYLOAD_TYPE},
        {"type 2", [](const SuiteKeys& k, uint32_t s) { return sealed(k, s, innerBody(k), 2); }, 0, PRAX_INVALID_PAYLOAD_TYPE},
        {"next header 5", [](const SuiteKeys& k, uint32_t s) { Bytes b = innerBody(k); b.back() = 5; return sealed(k, s, b); }, 0, PRAX_INVALID_NEXT_HEADER},
        {"pad count = block size", [](const SuiteKeys& k, uint32_t s) { Bytes b(32, 0); b[30] = 16; b[31] = 4; return sealed(k, s, b); }, 0, PRAX_INVALID_PAD_LEN},
        {"pad count beyond plaintext", [](const SuiteKeys& k, uint32_t s) { Bytes b(16, 0); b[14] = 15; b[15] = 4; return sealed(k, s, b); }, 0, PRAX_INVALID_PAD_LEN},
        {"non-zero pad byte", [](const SuiteKeys& k, uint32_t s) { Bytes b(32, 0); b[20] = 1; b[30] = 10; b[31] = 4; return sealed(k, s, b); }, 0, PRAX_INVALID_PAD_BYTE_CONTENT},
        {"ciphertext not whole blocks", [](const SuiteKeys& k, uint32_t s) { SuiteKeys raw = k; raw.cipher = ""; return sealed(raw, s, Bytes(17, 4)); }, 0, PRAX_INVALID_PAYLOAD_LENGTH},
        {"two-byte ciphertext", [](const SuiteKeys& k, uint32_t s) { SuiteKeys raw = k; raw.cipher = ""; return sealed(raw, s, Bytes{0, 4}); }, 0, PRAX_INVALID_PAYLOAD_LENGTH},
        {"shorter than header and ICV", [](const SuiteKeys& k, uint32_t s) { Bytes o = sealed(k, s, innerBody(k)); o.resize(28 + 12 + 20 + 1); o[2] = 0; o[3] = static_cast<uint8_t>(o.size()); return o; }, 0, PRAX_INVALID_PAYLOAD_LENGTH},
        {"empty tunnel", [](const SuiteKeys& k, uint32_t s) { Bytes o = sealed(k, s, innerBody(k)); o.resize(28); o[2] = 0; o[3] = 28; return o; }, 0, PRAX_INVALID_PAYLOAD_LENGTH},
        {"total length beyond frame", [](const SuiteKeys& k, uint32_t s) { Bytes o = sealed(k, s, innerBody(k)); o[2] = 0x05; return o; }, 0, PRAX_INVALID_IP_LENGTH},
        {"header longer than total", [](const SuiteKeys& k, uint32_t s) { Bytes o = sealed(k, s, innerBody(k)); o[0] = 0x4F; o[2] = 0; o[3] = 40; return o; }, 0, PRAX_INVALID_IP_LENGTH},
        {"short frame", [](const SuiteKeys&, uint32_t) { return Bytes(20, 0x45); }, 0, PRAX_INVALID_IP_LENGTH},
        {"stream that does not decode", [](const SuiteKeys& k, uint32_t s) { return sealed(k, s, padBody(k, Bytes(100, 0xEE)), 1, 300); }, 1, PRAX_INVALID_PAYLOAD_LENGTH},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes inner;
        EXPECT_EQ(decapsulate(qc, aes, row.build(aes.keys, aes.receive.sa.spi), row.compression, inner),
                  row.expected);
    }
}

TEST_F(TunnelRulesTest, OuterOptionsAndLinkPaddingAreSkipped) {
    const Bytes payload = makeIpPacket(90, 17, 3);
    Bytes outer = sealed(aes.keys, 1, padBody(aes.keys, payload));
    const std::size_t total = outer.size() + 4;
    // Four option bytes behind the fixed header make it 24 bytes long, which the 6 in 0x46 states
    // in 32-bit words.
    outer.insert(outer.begin() + 20, {1, 1, 1, 0});
    outer[0] = 0x46;
    outer[2] = static_cast<uint8_t>(total >> 8);
    outer[3] = static_cast<uint8_t>(total);
    // The total length says 160 while the frame holds 166 bytes. The ICV must be looked for at the
    // end of the 160, or it would not match.
    outer.insert(outer.end(), 6, 0xEE);  // beyond the total length
    _ETH_REQUEST* request = makeRequest(outer);
    // Called directly because announced() reads at a fixed offset, which the options have moved.
    EXPECT_EQ(DecapsulateEthernetPacket(&qc, &aes.receive.sa, 0, request, 0, 0), OK);
    EXPECT_EQ(packetOf(request), payload);
    ReleaseRequest(request);
}

TEST_F(TunnelRulesTest, PlainAssociationChecksTrailer) {
    const Bytes payload = makeIpPacket(40, 17, 1);
    Bytes badPad = payload;
    // With block size 1 there is never anything to pad, so any count but 0 is refused.
    badPad.push_back(1);
    badPad.push_back(4);
    Bytes badNext = payload;
    badNext.push_back(0);
    badNext.push_back(6);
    Bytes inner;
    EXPECT_EQ(decapsulate(qc, plain, sealed(plain.keys, 1, badPad), 0, inner), PRAX_INVALID_PAD_LEN);
    EXPECT_EQ(decapsulate(qc, plain, sealed(plain.keys, 1, badNext), 0, inner), PRAX_INVALID_NEXT_HEADER);
    Bytes tooLong(1600, 0);
    tooLong.push_back(0);
    tooLong.push_back(4);
    Bytes out(2000);
    // Starts at 1 so that the check for 0 below proves the failing call wrote it.
    std::size_t outLength = 1;
    const Bytes tunnel = sealTunnel(plain.keys, 1, 0, 1, 1, tooLong);
    // The buffer has 2000 bytes, but the capacity passed is 1514, and this limit must stop the
    // 1600-byte payload.
    EXPECT_EQ(DecapsulatePRAXPacket(&plain.receive.sa, tunnel.data(), tunnel.size(), out.data(),
                                    PRAX_INNER_CAPACITY, &outLength, 0),
              PRAX_BUFFER_NOT_ENOUGH);
    EXPECT_EQ(outLength, 0u);
}

TEST_F(TunnelRulesTest, AnnouncedLengthWithoutCompressionFlagTruncates) {
    const Bytes payload = makeIpPacket(80, 17, 1);
    Bytes inner;
    // The body is not compressed and the flag is 0, but the header announces 50. The result is the
    // first 50 of the 80 bytes, not an error.
    ASSERT_EQ(decapsulate(qc, aes, sealed(aes.keys, 1, padBody(aes.keys, payload), 1, 50), 0, inner), OK);
    EXPECT_EQ(inner, Bytes(payload.begin(), payload.begin() + 50));
}

TEST_F(TunnelRulesTest, DecompressedLengthMustMatchAnnounced) {
    Bytes outer;
    const Bytes packet = makeIpPacket(600, 17, 1, true);
    ASSERT_EQ(encapsulate(qc, aes, packet, 1, outer), OK);
    ASSERT_EQ(announced(outer), 600);
    Bytes tunnel = tunnelOf(outer);
    Bytes body;
    // Yields the compressed stream with its padding, which can then be sealed again under a false
    // length with a correct ICV.
    ASSERT_TRUE(openTunnel(aes.keys, tunnel, body));
    // One too short, one too long and one far too long for a stream that expands to 600 bytes.
    for (uint16_t claim : {599, 601, 1400}) {
        Bytes inner;
        EXPECT_EQ(decapsulate(qc, aes, sealed(aes.keys, 1, body, 1, claim), 1, inner),
                  PRAX_INVALID_PAYLOAD_LENGTH)
            << claim;
    }
}

TEST_F(TunnelRulesTest, ResultOf1500BytesLeavesAreaCleared) {
    for (std::size_t length : {1499u, 1500u}) {
        const Bytes packet = makeIpPacket(length, 17, 1, true);
        Bytes compressed(QCompress::kOutputSize);
        std::size_t compressedLength = 0;
        ASSERT_TRUE(qc.compress(packet.data(), packet.size(), compressed.data(), compressedLength));
        // Cut to the real stream length; otherwise padBody would place its trailer after the
        // unused rest of the buffer.
        compressed.resize(compressedLength);
        Bytes out;
        ASSERT_EQ(decapsulate(qc, aes, sealed(aes.keys, 1, padBody(aes.keys, compressed), 1,
                                                static_cast<uint16_t>(length)), 1, out), OK);
        // The two lengths mark a boundary: 1499 bytes come back whole, while at 1500 the call
        // still returns OK but the first byte is 0 instead of the packet's 0x45.
        if (length == 1499) {
            EXPECT_EQ(out, packet);
        } else {
            EXPECT_EQ(out[0], 0);
        }
    }
}

}  // namespace
