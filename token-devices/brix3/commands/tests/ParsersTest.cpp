#include "commands/Brix3Commands.h"
#include "commands/Brix3KeyPairTlv.h"
#include "commands/Brix3Levels.h"
#include "securemessaging/Brix3Cipher.h"
#include "securemessaging/Brix3SecureMessaging.h"
#include "securemessaging/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Brix3;

TEST(Brix3Parsers, FcpLookupStopsAtTheReceivedBytes)
{
    const unsigned char fcp[] = {0x62, 0x0C, 0x82, 0x01, 0x38, 0x83, 0x02, 0x3F, 0x00, 0x84, 0x03, 'a', 'b', 'c'};
    unsigned char value[16];
    std::size_t length = sizeof value;
    ASSERT_TRUE(FindFCPTLVTag(fcp, sizeof fcp, 0x84, value, &length));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(value), length), "abc");
    length = sizeof value;
    EXPECT_FALSE(FindFCPTLVTag(fcp, sizeof fcp - 1, 0x84, value, &length)) << "value past the received bytes";
    length = 2;
    EXPECT_FALSE(FindFCPTLVTag(fcp, sizeof fcp, 0x84, value, &length)) << "beyond the caller's buffer";
    length = sizeof value;
    EXPECT_FALSE(FindFCPTLVTag(fcp, sizeof fcp, 0x85, value, &length));
    const unsigned char notFcp[] = {0x6F, 0x03, 0x84, 0x01, 'x'};
    EXPECT_FALSE(FindFCPTLVTag(notFcp, sizeof notFcp, 0x84, value, &length));
    unsigned char longValue[2 + 2 + 17] = {0x62, 19, 0x84, 17};
    EXPECT_FALSE(FindFCPTLVTag(longValue, sizeof longValue, 0x84, value, &length)) << "more than 16 bytes";
}

TEST(Brix3Parsers, BerLengthsAndDirList)
{
    unsigned char out[3];
    const struct
    {
        std::size_t length;
        std::vector<unsigned char> bytes;
    } forms[] = {{0x7F, {0x7F}}, {0x80, {0x81, 0x80}}, {0xFF, {0x81, 0xFF}}, {0x100, {0x82, 0x01, 0x00}}};
    for (const auto& form : forms) {
        const std::size_t size = encodeBerLength(form.length, out);
        EXPECT_EQ(std::vector<unsigned char>(out, out + size), form.bytes);
        std::vector<unsigned char> data = form.bytes;
        data.resize(data.size() + form.length);
        std::size_t offset = 0;
        std::size_t length = 0;
        ASSERT_TRUE(ParseLengthBasedOnBER_TLV(data.data(), data.size(), &offset, &length));
        EXPECT_EQ(length, form.length);
        EXPECT_EQ(offset, form.bytes.size());
        offset = 0;
        EXPECT_FALSE(ParseLengthBasedOnBER_TLV(data.data(), data.size() - 1, &offset, &length)) << "value cut short";
    }
    const unsigned char bad[] = {0x83, 0, 0, 1};
    std::size_t offset = 0;
    std::size_t length = 0;
    EXPECT_FALSE(ParseLengthBasedOnBER_TLV(bad, sizeof bad, &offset, &length));

    const unsigned char ids[] = {0x3F, 0x04, 0xFF, 0xF0, 0x00, 0x00, 0x12, 0x34};
    EXPECT_EQ(parseDirList(ids, sizeof ids), (std::vector<std::uint16_t>{0x3F04, 0xFFF0}));
    EXPECT_EQ(parseDirList(ids, 3), (std::vector<std::uint16_t>{0x3F04})) << "odd byte dropped";
}

TEST(Brix3Parsers, LevelPathsComeFromTheLevelChain)
{
    const struct
    {
        std::uint32_t level;
        bool adminless;
        std::vector<std::uint16_t> path;
    } cases[] = {
        {0, false, {0x3F01}},
        {1, true, {0x3F01, 0x3F02}},
        {2, false, {0x3F01, 0x3F02, 0x3F03}},
        {2, true, {}},
        {3, false, {0x3F01, 0x3F02, 0x3F03, 0x3F04}},
        {3, true, {0x3F01, 0x3F02, 0x3F04}},
        {4, false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(levelPath(c.level, c.adminless), c.path) << c.level << (c.adminless ? " adminless" : "");
    }
}

TEST(Brix3Parsers, CommandLengthForms)
{
    EXPECT_EQ(buildCommand(0, 0xB0, 1, 0, nullptr, 0, 300), (std::vector<unsigned char>{0, 0xB0, 1, 0, 0, 0x01, 0x2C}));
    EXPECT_EQ(buildCommand(0, 0xB0, 1, 0, nullptr, 0, 8), (std::vector<unsigned char>{0, 0xB0, 1, 0, 8}));
    std::vector<unsigned char> data(300, 7);
    const auto extended = buildCommand(0, 0xD6, 0, 0, data.data(), data.size(), 0);
    EXPECT_EQ(extended.size(), 4u + 3 + 300);
    EXPECT_EQ(extended[4], 0);
    EXPECT_EQ(extended[5], 0x01);
    EXPECT_EQ(extended[6], 0x2C);
    // Secure-messaging envelope sizes.
    EXPECT_EQ(envelopeLength(5, 16), 16u);
    EXPECT_EQ(wrappedExpected(8, 16), 32u);
    EXPECT_EQ(envelopeLength(5, 8), 16u);
    EXPECT_EQ(wrappedExpected(8, 8), 24u);
    EXPECT_EQ(envelopeLength(250, 16), 272u);
}

TEST(Brix3Parsers, PackUsesTheExtendedFormBeyond255)
{
    auto slot = std::make_shared<ModuleSlot>();
    DeviceContext context;
    context.slot = slot;
    context.channel = 1;
    context.smClass = 0x08;
    slot->sm[1].algorithm = 0x34;
    slot->sm[1].counter = 41;
    std::vector<unsigned char> command(250, 0x11);
    command[0] = 0x01;
    ASSERT_EQ(PackApdu(command, 0, &context), 0);
    ASSERT_EQ(command.size(), 4u + 3 + 272 + 2);
    EXPECT_EQ(command[0], 0x09);
    EXPECT_EQ(command[4], 0);
    EXPECT_EQ(command[5], 0x01);
    EXPECT_EQ(command[6], 0x10);
    // A command that expects no data still gets its status back in one block.
    EXPECT_EQ(command[command.size() - 2], 0x00);
    EXPECT_EQ(command.back(), 0x10);
    EXPECT_EQ(slot->sm[1].counter, 42u);
    std::vector<unsigned char> small = {0x01, 0xB0, 0, 0, 8};
    ASSERT_EQ(PackApdu(small, 8, &context), 0);
    EXPECT_EQ(small.size(), 5u + 16 + 1);
    EXPECT_EQ(small[4], 16);
    EXPECT_EQ(small.back(), 32);
}

// Seals a plain answer as the token does, then lets `damage` change the envelope.
std::vector<unsigned char> sealed(const std::vector<unsigned char>& plainAnswer, const unsigned char* key,
                                  void (*damage)(std::vector<unsigned char>&) = nullptr)
{
    std::vector<unsigned char> envelope(8);
    const std::uint32_t crc = crc32Register(plainAnswer.data(), plainAnswer.size());
    std::memcpy(envelope.data(), &crc, 4);
    envelope.insert(envelope.end(), plainAnswer.begin(), plainAnswer.end());
    envelope.push_back(0x80);
    envelope.resize((envelope.size() + 15) / 16 * 16);
    if (damage != nullptr) {
        damage(envelope);
    }
    std::vector<unsigned char> out(envelope.size());
    cbcZeroIv(0x36, key, envelope.data(), envelope.size(), out.data(), true);
    out.push_back(0x90);
    out.push_back(0x00);
    return out;
}

TEST(Brix3Parsers, UnwrapRefusesDamagedEnvelopes)
{
    unsigned char key[32];
    for (int i = 0; i < 32; ++i) {
        key[i] = static_cast<unsigned char>(i);
    }
    const std::vector<unsigned char> answer = {1, 2, 3, 0x90, 0x00};
    auto good = sealed(answer, key);
    std::size_t length = good.size();
    ASSERT_EQ(unwrapWithKey(0x36, key, good.data(), &length), 0);
    EXPECT_EQ(std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(length)), answer);

    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
    } damaged[] = {
        {"crc", sealed(answer, key, [](std::vector<unsigned char>& e) { e[0] ^= 1; })},
        {"no marker", sealed(answer, key, [](std::vector<unsigned char>& e) { e[8 + 5] = 0; })},
        {"marker in the header", sealed({}, key, [](std::vector<unsigned char>& e) { std::fill(e.begin(), e.end(), 0); e[3] = 0x80; })},
        {"under two plain bytes", sealed({0x90}, key)},
        {"not a block multiple", {1, 2, 3, 4, 5, 0x90, 0x00}},
        {"no ciphertext", {0x90, 0x00}},
        {"too short", {0x90}},
    };
    for (const auto& d : damaged) {
        std::vector<unsigned char> bytes = d.bytes;
        std::size_t size = bytes.size();
        EXPECT_EQ(unwrapWithKey(0x36, key, bytes.data(), &size), kUnpackUnusable) << d.what;
    }
}

} // namespace

namespace {

Brix3::_AsymmetricKey sampleKeyPair()
{
    Brix3::_AsymmetricKey key;
    key.algorithm = 0x01;
    key.keyBits = 1024;
    key.publicExponent = {1, 0, 1};
    key.modulus.assign(128, 0xC5);
    key.privateExponent.assign(128, 0x3A);
    key.prime1.assign(64, 0x11);
    key.prime2.assign(64, 0x13);
    return key;
}

TEST(Brix3Parsers, KeyPairTlvRoundTripAndMissingComponents)
{
    using namespace Brix3;
    const _AsymmetricKey key = sampleKeyPair();
    std::vector<unsigned char> tlv;
    ASSERT_EQ(CreateTLVKeyPair(key, tlv), 0);
    _AsymmetricKey back;
    ASSERT_EQ(ParseTLVKeyPair(tlv.data(), tlv.size(), back), 0);
    EXPECT_EQ(back.modulus, key.modulus);
    EXPECT_EQ(back.keyBits, 1024);
    EXPECT_EQ(back.prime2, key.prime2);
    EXPECT_EQ(ParseTLVKeyPair(tlv.data(), tlv.size() - 1, back), kTlvPrimes) << "cut inside the last prime";

    const struct
    {
        void (*drop)(_AsymmetricKey&);
        Status code;
    } missing[] = {
        {[](_AsymmetricKey& k) { k.algorithm = 0; }, kTlvAlgorithm},
        {[](_AsymmetricKey& k) { k.keyBits = 0; }, kTlvKeyLength},
        {[](_AsymmetricKey& k) { k.publicExponent.clear(); }, kTlvPublicExponent},
        {[](_AsymmetricKey& k) { k.modulus.clear(); }, kTlvModulus},
        {[](_AsymmetricKey& k) { k.privateExponent.clear(); }, kTlvPrivateExponent},
        {[](_AsymmetricKey& k) { k.prime1.clear(); }, kTlvPrimes},
    };
    for (const auto& m : missing) {
        _AsymmetricKey partial = key;
        m.drop(partial);
        std::vector<unsigned char> out;
        EXPECT_EQ(CreateTLVKeyPair(partial, out), m.code);
    }
    // A received TLV without the modulus.
    std::vector<unsigned char> noModulus;
    for (std::size_t offset = 0; offset < tlv.size();) {
        std::size_t at = offset + 1;
        std::size_t length = 0;
        ASSERT_TRUE(ParseLengthBasedOnBER_TLV(tlv.data(), tlv.size(), &at, &length));
        if (tlv[offset] != kTagModulus) {
            noModulus.insert(noModulus.end(), tlv.begin() + static_cast<long>(offset),
                             tlv.begin() + static_cast<long>(at + length));
        }
        offset = at + length;
    }
    EXPECT_EQ(ParseTLVKeyPair(noModulus.data(), noModulus.size(), back), kTlvModulus);
    const unsigned char foreign[] = {0x99, 0x01, 0x00};
    EXPECT_EQ(ParseTLVKeyPair(foreign, sizeof foreign, back), kInvalidAsymmetricKey);
}

TEST(Brix3Parsers, PublicKeyFromWholeAndPublicTlvs)
{
    using namespace Brix3;
    const _AsymmetricKey key = sampleKeyPair();
    std::vector<unsigned char> whole;
    ASSERT_EQ(CreateTLVKeyPair(key, whole), 0);
    _PublicKey publicKey;
    ASSERT_EQ(ParseTLVPublicKey(whole.data(), whole.size(), publicKey), 0);
    EXPECT_EQ(publicKey.modulus, key.modulus);
    EXPECT_EQ(publicKey.publicExponent, key.publicExponent);
    EXPECT_EQ(publicKey.keyBits, 1024);
    EXPECT_EQ(publicKey.algorithm, 1);
    // The public part alone (algorithm, key length, exponent, modulus) is a public key but no pair.
    std::size_t publicPart = 0;
    for (std::size_t offset = 0; offset < whole.size();) {
        std::size_t at = offset + 1;
        std::size_t length = 0;
        ASSERT_TRUE(ParseLengthBasedOnBER_TLV(whole.data(), whole.size(), &at, &length));
        if (whole[offset] == kTagModulus) {
            publicPart = at + length;
        }
        offset = at + length;
    }
    _PublicKey fromPublic;
    ASSERT_EQ(ParseTLVPublicKey(whole.data(), publicPart, fromPublic), 0);
    EXPECT_EQ(fromPublic.modulus, key.modulus);
    _AsymmetricKey pair;
    EXPECT_EQ(ParseTLVKeyPair(whole.data(), publicPart, pair), kTlvPrivateExponent);
    EXPECT_EQ(ParseTLVPublicKey(whole.data(), publicPart - 1, fromPublic), kTlvModulus) << "cut inside the modulus";
    const unsigned char foreign[] = {0x80, 0x01, 0x01, 0x99, 0x01, 0x00};
    EXPECT_EQ(ParseTLVPublicKey(foreign, sizeof foreign, fromPublic), kInvalidAsymmetricKey);
}

} // namespace
