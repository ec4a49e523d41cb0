/*
 * Checks small value helpers that pack, convert or name single protocol values: the client
 * version, action words, key slots, IPv4 addresses, neighbour flags and the texts for
 * second-factor types. Most tests run a table of inputs in both directions, so packing and
 * unpacking have to agree with each other as well as with fixed numbers. Addresses are also
 * compared with the socket library as an independent reference.
 */
#include "Protocol/ActionWord.h"
#include "Protocol/ClientVersion.h"
#include "Protocol/KeySlot.h"
#include "Protocol/MfaTypeText.h"
#include "Protocol/PolicyAddress.h"
#include "Protocol/ServerNeighborFlags.h"

#include "CryptoLibrary.h"
#include "messages.pb.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

namespace quilox {
namespace {

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a byte from 0x80 up could be negative as a plain char and would
    // index before the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(ClientVersionTest, SerialisesToTheKnownBytes) {
    messages::Version version;
    ClientVersion::fill(&version);
    // Comparing serialised bytes fixes the field numbers as well as the values, so a renumbered
    // field would fail here.
    EXPECT_EQ(hex(version.SerializeAsString()), "0806100a180120b0cc02");
}

// The first part that differs decides. 6.9.99.99999 is older than 6.10.1.42544 because 9 is less
// than 10, whatever follows.
TEST(ClientVersionTest, ComparesPartByPart) {
    struct Case {
        std::uint32_t major, minor, release, revision;
        int expected;
    };
    const Case cases[] = {
        {6, 10, 1, 42544, 0},  {6, 10, 1, 42545, 1}, {6, 10, 1, 42543, -1}, {6, 10, 2, 0, 1},
        {6, 11, 0, 0, 1},      {7, 0, 0, 0, 1},      {6, 9, 99, 99999, -1}, {5, 99, 99, 99999, -1},
        {0, 0, 0, 0, -1},  // a server that sent no version
    };
    for (const Case& c : cases) {
        messages::Version v;
        v.set_major(c.major);
        v.set_minor(c.minor);
        v.set_release(c.release);
        v.set_revision(c.revision);
        const int got = ClientVersion::compare(v);
        // Reduces the result to -1, 0 or 1, because only its sign matters.
        EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.major << "." << c.minor << "." << c.release << "." << c.revision;
        EXPECT_EQ(ClientVersion::isNewer(v), c.expected > 0);
    }
}

TEST(ActionWordTest, KnownWordsAndTheirParts) {
    // sha1 integrity with zelk2fast encryption, ids of the cipher library.
    EXPECT_EQ(ActionWord::make(CRYPTO_ID_SHA1, CRYPTO_ID_ZELK2FAST), 1342509337u);
    EXPECT_EQ(ActionWord::hashId(1342509337u), CRYPTO_ID_SHA1);
    EXPECT_EQ(ActionWord::cipherId(1342509337u), CRYPTO_ID_ZELK2FAST);

    struct Case {
        std::uint32_t word;
        ActionWord::Kind kind;
    };
    // Just two whole words are special, 0 for forward and all ones for reject. A word with only
    // one half zero or all ones is still an apply word.
    const Case cases[] = {
        {0, ActionWord::Kind::Forward},           {0xFFFFFFFFu, ActionWord::Kind::Reject},
        {1342509337u, ActionWord::Kind::Apply},   {1, ActionWord::Kind::Apply},
        {0xFFFF0000u, ActionWord::Kind::Apply},   {0x0000FFFFu, ActionWord::Kind::Apply},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ActionWord::kindOf(c.word), c.kind) << c.word;
        EXPECT_EQ(ActionWord::needsKeys(c.word), c.kind == ActionWord::Kind::Apply) << c.word;
    }
}

TEST(KeySlotTest, CutsAndPadsToSixtyFourBytes) {
    // The lengths surround the 64-byte limit: 63 needs one zero of padding, 64 none, and 65 loses
    // its last byte.
    for (std::size_t length : {0u, 1u, 16u, 63u, 64u, 65u, 128u}) {
        std::string key;
        for (std::size_t i = 0; i < length; ++i) {
            // Values start at 1 and end at 128 at most, so no key byte is zero and the padding can
            // be told from the key.
            key += static_cast<char>(i + 1);
        }
        const std::string slot = KeySlot(key).bytes();
        ASSERT_EQ(slot.size(), 64u) << length;
        const std::size_t kept = std::min<std::size_t>(length, 64);
        EXPECT_EQ(slot.substr(0, kept), key.substr(0, kept)) << length;
        EXPECT_EQ(slot.substr(kept), std::string(64 - kept, '\0')) << length;
        EXPECT_EQ(KeySlot(key).isZero(), length == 0) << length;
    }
}

TEST(PolicyAddressTest, BothOrdersAgreeWithTheSocketLibrary) {
    EXPECT_EQ(PolicyAddress::fromText("10.1.2.3", ByteOrder::Network), 50462986u);
    EXPECT_EQ(PolicyAddress::fromText("10.1.2.3", ByteOrder::Host), 167838211u);
    EXPECT_EQ(PolicyAddress::toNumeric(50462986u), 167838211u);
    EXPECT_EQ(PolicyAddress::toNetworkOrder(167838211u), 50462986u);
    EXPECT_EQ(PolicyAddress::toText(50462986u, ByteOrder::Network), "10.1.2.3");
    EXPECT_EQ(PolicyAddress::toText(167838211u, ByteOrder::Host), "10.1.2.3");

    for (const char* text : {"0.0.0.0", "127.0.0.1", "192.168.200.7", "255.255.255.254", "1.2.3.255"}) {
        in_addr socketForm{};
        ASSERT_EQ(inet_pton(AF_INET, text, &socketForm), 1);
        std::uint32_t asStored = 0;
        std::memcpy(&asStored, &socketForm, 4);  // the four bytes in transmission order
        EXPECT_EQ(PolicyAddress::fromText(text, ByteOrder::Network), asStored) << text;
        EXPECT_EQ(PolicyAddress::fromText(text, ByteOrder::Host), ntohl(socketForm.s_addr)) << text;
        EXPECT_EQ(PolicyAddress::toText(asStored, ByteOrder::Network), text);
    }
}

// The parser takes exactly four decimal parts from 0 to 255. Spaces, hex digits, empty parts and
// host names are refused, not repaired or looked up.
TEST(PolicyAddressTest, TextThatIsNotADottedQuadIsUnparsable) {
    for (const char* text : {"", "10.1.2", "10.1.2.3.4", "256.1.1.1", "10.1.2.300", "a.b.c.d", " 10.1.2.3", "10.1.2.3 ",
                             "10..2.3", "0x0a.1.2.3", "1000.1.1.1", "server.example"}) {
        EXPECT_EQ(PolicyAddress::fromText(text, ByteOrder::Network), PolicyAddress::UNPARSABLE) << text;
    }
    // Only the low 16 bits hold the port, so the 1 above them is dropped.
    EXPECT_EQ(PolicyAddress::port(0x0001F3E7u), 0xF3E7);
}

// Version takes bits 0 to 3, zone bits 4 to 6 and weight bits 8 to 14. For 3, 2 and 10 that is
// 0x0003 + 0x0020 + 0x0A00, and with the fixed bit 0x0080 the sum is 0x0AA3.
TEST(ServerNeighborFlagsTest, PacksTheFieldsIntoTheirBits) {
    struct Case {
        std::uint32_t version, zone, weight;
        std::uint16_t flags;
        std::uint8_t storedWeight;
    };
    const Case cases[] = {
        {0, 0, 0, 0x0080, 0},
        {15, 7, 127, 0x7FFF, 127},
        {3, 2, 10, 0x0AA3, 10},
        {1, 0, 200, 0x4881, 72},  // weight 200 is stored as 200 modulo 128
        {17, 9, 128, 0x0091, 0},  // wider values keep their low bits
    };
    for (const Case& c : cases) {
        const std::uint16_t flags = ServerNeighborFlags::pack(c.version, c.zone, c.weight);
        EXPECT_EQ(flags, c.flags) << c.version << "/" << c.zone << "/" << c.weight;
        // Whatever the input, bit 15 stays clear and bit 7 stays set, so an oversized weight must
        // not spill into the top bit.
        EXPECT_EQ(flags & 0x8000, 0);
        EXPECT_EQ(flags & 0x0080, 0x0080);
        EXPECT_EQ(ServerNeighborFlags::version(flags), c.version & 15);
        EXPECT_EQ(ServerNeighborFlags::zone(flags), c.zone & 7);
        EXPECT_EQ(ServerNeighborFlags::weight(flags), c.storedWeight);
    }
}

TEST(MfaTypeTextTest, TextsBothWays) {
    struct Case {
        int type;
        const char* text;
    };
    const Case cases[] = {{messages::SMS_OTP, "otp"}, {messages::PUSH, "push"}, {messages::TOTP, "totp"},
                          {messages::QR_CODE, "qrcode"}};
    for (const Case& c : cases) {
        EXPECT_EQ(MfaTypeText::of(c.type), c.text);
        EXPECT_EQ(MfaTypeText::parse(c.text), c.type);
    }
    // A number without a text gives an empty string.
    EXPECT_EQ(MfaTypeText::of(4), "");
    EXPECT_EQ(MfaTypeText::of(-1), "");
    // Parsing needs the exact lower-case text, without trimming or aliases, and otherwise returns
    // no value instead of a default type.
    for (const char* other : {"", "OTP", "sms", "qr_code", "otp "}) {
        EXPECT_FALSE(MfaTypeText::parse(other).has_value()) << other;
    }
}

}  // namespace
}  // namespace quilox
