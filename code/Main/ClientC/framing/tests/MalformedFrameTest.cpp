#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>
#include <lz4.h>

#include "Crypto/CipherEngine.h"
#include "framing/tests/FrameTestSupport.h"
#include "framing/Message.h"

namespace quilox
{
namespace
{
using test::Bytes;

const std::uint8_t kEnc = Message::Encrypted;
const std::uint8_t kLz4 = Message::Compressed;

Bytes le32(std::uint32_t value)
{
    return Bytes{static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                 static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes lz4Block(const Bytes& raw)
{
    Bytes block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(raw.size()))));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()), reinterpret_cast<char*>(block.data()),
                                       static_cast<int>(raw.size()), static_cast<int>(block.size()));
    block.resize(static_cast<std::size_t>(n));
    return block;
}

// Whole blocks encrypted as they are, so the last block's padding is whatever the data says.
Bytes encryptUnpadded(const Bytes& data)
{
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Zelk2FastCbc);
    engine->setKey(test::sessionKey());
    engine->setPaddingState(false);
    Bytes out(data.size());
    engine->encrypt(data.data(), static_cast<int>(data.size()), out.data(), Utilities::Binary(16, 0));
    return out;
}

Bytes encryptPadded(const Bytes& data)
{
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Zelk2FastCbc);
    engine->setKey(test::sessionKey());
    Bytes out(data.size() + 16);
    out.resize(static_cast<std::size_t>(
        engine->encrypt(data.data(), static_cast<int>(data.size()), out.data(), Utilities::Binary(16, 0))));
    return out;
}

struct Malformed
{
    const char* name;
    Bytes frame;
    bool withKey;
    const char* error;
};

std::vector<Malformed> cases()
{
    const Bytes raw = test::payloadOfSize(100);
    Bytes padTooLong(32, 0x41);
    padTooLong[31] = 0x11;
    Bytes padMismatch(16, 0x41);
    padMismatch[15] = 0x03;
    padMismatch[14] = 0x02;
    return {
        {"length_0", test::frameBytes(0, FrameType::Final, 0, 0, Bytes(20)), false, "below the 14-byte header"},
        {"length_13", test::frameBytes(13, FrameType::Final, 0, 0, Bytes(20)), false, "below the 14-byte header"},
        {"length_max", test::frameBytes(0xFFFFFFFF, FrameType::Final, 0, 0, Bytes(20)), false, "exceeds the limit"},
        {"length_past_data", test::frameBytes(40, FrameType::Final, 0, 0, Bytes(20)), false, "incomplete"},
        {"header_cut", Bytes{0x0E, 0, 0, 0, 0x1A}, false, "header incomplete"},
        {"lz4_no_raw_length", test::frameBytes(FrameType::Dns, kLz4, Bytes{1, 0, 0}), false, "lacks its 4-byte raw length"},
        {"lz4_huge_raw_length", test::frameBytes(FrameType::Dns, kLz4, concat(le32(0xFFFFFFF0), lz4Block(raw))), false,
         "above the limit"},
        {"lz4_raw_length_too_long", test::frameBytes(FrameType::Dns, kLz4, concat(le32(101), lz4Block(raw))), false,
         "does not decompress"},
        {"lz4_raw_length_too_short", test::frameBytes(FrameType::Dns, kLz4, concat(le32(99), lz4Block(raw))), false,
         "does not decompress"},
        {"lz4_garbage", test::frameBytes(FrameType::Dns, kLz4, concat(le32(100), Bytes{0xF0, 0xFF, 0xFF, 0x01})), false,
         "does not decompress"},
        {"lz4_empty_block", test::frameBytes(FrameType::Dns, kLz4, le32(0)), false, "does not decompress"},
        {"cipher_not_whole_blocks", test::frameBytes(FrameType::Dns, kEnc, Bytes(15, 7)), true, "whole number"},
        {"cipher_block_and_a_byte", test::frameBytes(FrameType::Dns, kEnc, Bytes(17, 7)), true, "whole number"},
        {"cipher_empty_body", test::frameBytes(FrameType::Dns, kEnc, {}), true, "whole number"},
        {"padding_zero", test::frameBytes(FrameType::Dns, kEnc, encryptUnpadded(Bytes(16, 0))), true, "does not decrypt"},
        {"padding_above_block", test::frameBytes(FrameType::Dns, kEnc, encryptUnpadded(padTooLong)), true,
         "does not decrypt"},
        {"padding_mismatch", test::frameBytes(FrameType::Dns, kEnc, encryptUnpadded(padMismatch)), true,
         "does not decrypt"},
        {"encrypted_without_key", test::frameBytes(FrameType::Dns, kEnc, encryptPadded(raw)), false, "session key"},
        {"encrypted_lz4_bad_block",
         test::frameBytes(FrameType::Dns, kEnc | kLz4, encryptPadded(concat(le32(100), Bytes{0xF0, 0xFF}))), true,
         "does not decompress"},
    };
}

class MalformedFrame : public ::testing::TestWithParam<Malformed>
{
};

template <typename Read>
void expectRefused(const Malformed& c, Read read)
{
    try
    {
        read();
        ADD_FAILURE() << "accepted";
    }
    catch (const Poco::ProtocolException& e)
    {
        EXPECT_NE(e.message().find(c.error), std::string::npos) << e.message();
    }
}

TEST_P(MalformedFrame, IsRefusedAndChangesNothing)
{
    const Malformed& c = GetParam();
    const Utilities::Binary key = c.withKey ? test::sessionKey() : Utilities::Binary();
    const Bytes before = test::frameBytes(FrameType::Script, 0x04, Bytes{5, 6, 7});

    Message message;
    message.deserialize(test::toBinary(before), {});
    expectRefused(c, [&] { message.deserialize(test::toBinary(c.frame), key); });
    EXPECT_EQ(message.getType(), FrameType::Script);
    EXPECT_EQ(message.getFlags(), 0x04);
    EXPECT_EQ(test::toBytes(message.getPayload(), message.getPayloadLength()), (Bytes{5, 6, 7}));

    Poco::BasicFIFOBuffer<char> fifo(c.frame.size() + 1);
    fifo.write(reinterpret_cast<const char*>(c.frame.data()), c.frame.size());
    expectRefused(c, [&] { message.deserialize(fifo, key); });
    ASSERT_EQ(fifo.used(), c.frame.size());
    EXPECT_EQ(test::toBytes(reinterpret_cast<const unsigned char*>(fifo.begin()), fifo.used()), c.frame);
    EXPECT_EQ(message.getType(), FrameType::Script);
}

INSTANTIATE_TEST_SUITE_P(Frames, MalformedFrame, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

class FrameLimit : public ::testing::Test
{
protected:
    void TearDown() override { Message::setMaximumFrameLength(Message::kDefaultMaximumFrameLength); }
};

TEST_F(FrameLimit, DefaultsToSixtyFourMebibytes)
{
    EXPECT_EQ(Message::maximumFrameLength(), 64u * 1024 * 1024);
    EXPECT_NO_THROW(Message::checkLength(64u * 1024 * 1024));
    EXPECT_THROW(Message::checkLength(64u * 1024 * 1024 + 1), Poco::ProtocolException);
}

TEST_F(FrameLimit, BoundsFrameAndDecompressedLengths)
{
    Message::setMaximumFrameLength(114);
    Message message;
    EXPECT_NO_THROW(message.deserialize(test::toBinary(test::frameBytes(FrameType::Dns, 0, Bytes(100))), {}));
    EXPECT_THROW(message.deserialize(test::toBinary(test::frameBytes(FrameType::Dns, 0, Bytes(101))), {}),
                 Poco::ProtocolException);

    const Bytes fits = test::payloadOfSize(100);
    const Bytes over = test::payloadOfSize(101);
    EXPECT_NO_THROW(message.deserialize(
        test::toBinary(test::frameBytes(FrameType::Dns, kLz4, concat(le32(100), lz4Block(fits)))), {}));
    EXPECT_EQ(message.getLength(), 114u);
    try
    {
        message.deserialize(test::toBinary(test::frameBytes(FrameType::Dns, kLz4, concat(le32(101), lz4Block(over)))),
                            {});
        ADD_FAILURE() << "accepted";
    }
    catch (const Poco::ProtocolException& e)
    {
        EXPECT_NE(e.message().find("above the limit of 100"), std::string::npos) << e.message();
    }

    Message::setMaximumFrameLength(3);
    EXPECT_EQ(Message::maximumFrameLength(), 14u);
    Message::setMaximumFrameLength(0xFFFFFFFF);
    EXPECT_EQ(Message::maximumFrameLength(), 0x7FFFFFFFu);
}
} // namespace
} // namespace quilox
