#include <algorithm>
#include <chrono>
#include <cstring>

#include <gtest/gtest.h>
#include <lz4.h>

#include "Crypto/CipherEngine.h"
#include "framing/tests/FrameTestSupport.h"
#include "framing/Message.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
using test::Bytes;

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t timestampOf(const Bytes& frame)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | frame[6 + i];
    return static_cast<std::int64_t>(value);
}

Bytes fifoFrame(Message& message, bool compress, const Utilities::Binary& key)
{
    Poco::BasicFIFOBuffer<char> fifo(16);
    message.serialize(fifo, compress, key);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(fifo.begin());
    return Bytes(data, data + fifo.used());
}

Bytes binaryFrame(Message& message, bool compress, const Utilities::Binary& key)
{
    Utilities::Binary out;
    const std::uint32_t length = message.serialize(out, compress, key);
    EXPECT_LE(length, out.length());
    return test::toBytes(out.data(), length);
}

Bytes withoutTimestamp(Bytes frame)
{
    if (frame.size() >= Message::kHeaderLength)
        std::fill(frame.begin() + 6, frame.begin() + 14, 0);
    return frame;
}

TEST(MessageFormat, EmptyFinalMessageIsFourteenHeaderBytes)
{
    Message message(FrameType::Final);
    EXPECT_EQ(message.getLength(), 14u);
    EXPECT_EQ(message.getFlags(), 0u);
    EXPECT_EQ(message.getTimestamp(), 0);
    EXPECT_EQ(message.getPayloadLength(), 0u);

    for (bool fifo : {false, true})
    {
        SCOPED_TRACE(fifo ? "fifo" : "binary");
        const std::int64_t before = nowMs();
        const Bytes frame = fifo ? fifoFrame(message, false, {}) : binaryFrame(message, false, {});
        const std::int64_t after = nowMs();
        ASSERT_EQ(frame.size(), 14u);
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), (Bytes{0x0E, 0x00, 0x00, 0x00, 0x1A, 0x00}));
        EXPECT_EQ(timestampOf(frame), message.getTimestamp());
        EXPECT_GE(message.getTimestamp(), before);
        EXPECT_LE(message.getTimestamp(), after);
    }
}

TEST(MessageFormat, ProtobufPayloadTravelsAsItsSerialisation)
{
    messages::Version version;
    version.set_major(6);
    version.set_minor(10);
    version.set_release(1);
    version.set_revision(42544);
    Message message(FrameType::ClientOptions);
    message.setPayload(version);
    const Bytes encoded{0x08, 0x06, 0x10, 0x0A, 0x18, 0x01, 0x20, 0xB0, 0xCC, 0x02};
    EXPECT_EQ(message.getLength(), 24u);
    EXPECT_EQ(test::toBytes(message.getPayload(), message.getPayloadLength()), encoded);

    const Bytes frame = binaryFrame(message, false, {});
    EXPECT_EQ(withoutTimestamp(frame), withoutTimestamp(test::frameBytes(FrameType::ClientOptions, 0, encoded)));

    Message back;
    back.deserialize(test::toBinary(frame), {});
    messages::Version parsed;
    ASSERT_TRUE(parsed.ParseFromArray(back.getPayload(), static_cast<int>(back.getPayloadLength())));
    EXPECT_EQ(parsed.revision(), 42544u);

    message.setPayload(messages::Version());
    EXPECT_EQ(message.getLength(), 14u);
}

// The ciphertext covers the raw length and the LZ4 block; the header counts the ciphertext.
TEST(MessageFormat, CompressedEncryptedBodyLayout)
{
    const Bytes payload = test::payloadOfSize(5000);
    Message message = test::messageWith(FrameType::ModernPolicies, payload);
    const Utilities::Binary key = test::sessionKey();
    const Bytes frame = binaryFrame(message, true, key);

    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | frame[i];
    ASSERT_EQ(length, frame.size());
    EXPECT_EQ(frame[4], static_cast<std::uint8_t>(FrameType::ModernPolicies));
    EXPECT_EQ(frame[5], Message::Compressed | Message::Encrypted);
    ASSERT_EQ((frame.size() - 14) % 16, 0u);

    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Zelk2FastCbc);
    engine->setKey(key);
    Bytes plain(frame.size() - 14);
    const int plainLength = engine->decrypt(frame.data() + 14, static_cast<int>(plain.size()), plain.data(),
                                            Utilities::Binary(16, 0));
    ASSERT_GT(plainLength, 4);
    EXPECT_LT(plainLength, 5000);
    EXPECT_EQ((Bytes{plain[0], plain[1], plain[2], plain[3]}), (Bytes{0x88, 0x13, 0x00, 0x00}));
    Bytes raw(5000);
    ASSERT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(plain.data() + 4), reinterpret_cast<char*>(raw.data()),
                                  plainLength - 4, 5000),
              5000);
    EXPECT_EQ(raw, payload);
}

TEST(MessageFormat, FifoAndBinaryFormsWriteTheSameBytes)
{
    const Utilities::Binary key = test::sessionKey();
    for (bool compress : {false, true})
        for (bool encrypt : {false, true})
        {
            SCOPED_TRACE(std::string(compress ? "lz4 " : "") + (encrypt ? "encrypted" : ""));
            Message message = test::messageWith(FrameType::Dns, test::payloadOfSize(3000));
            const Utilities::Binary& k = encrypt ? key : Utilities::Binary();
            EXPECT_EQ(withoutTimestamp(fifoFrame(message, compress, k)),
                      withoutTimestamp(binaryFrame(message, compress, k)));
        }
}

TEST(MessageFormat, FifoKeepsWhatItHeldAndFramesFollowEachOther)
{
    Poco::BasicFIFOBuffer<char> fifo(8);
    fifo.write("xyz", 3);
    fifo.drain(1);
    Message first = test::messageWith(FrameType::Script, test::payloadOfSize(40));
    Message second = test::messageWith(FrameType::Dns, test::payloadOfSize(3000, 2));
    first.serialize(fifo, false, {});
    second.serialize(fifo, true, test::sessionKey());
    ASSERT_EQ(std::string(fifo.begin(), 2), "yz");
    fifo.drain(2);

    Message read;
    read.deserialize(fifo, {});
    EXPECT_EQ(read.getType(), FrameType::Script);
    EXPECT_EQ(test::toBytes(read.getPayload(), read.getPayloadLength()), test::payloadOfSize(40));
    read.deserialize(fifo, test::sessionKey());
    EXPECT_EQ(read.getType(), FrameType::Dns);
    EXPECT_EQ(test::toBytes(read.getPayload(), read.getPayloadLength()), test::payloadOfSize(3000, 2));
    EXPECT_EQ(fifo.used(), 0u);
}

TEST(MessageFormat, BinaryFormWritesAtTheStartAndKeepsALongerBuffer)
{
    Utilities::Binary out(2048, 0xEE);
    Message message(FrameType::KeepAlive);
    EXPECT_EQ(message.serialize(out, false, {}), 14u);
    EXPECT_EQ(out.length(), 2048u);
    EXPECT_EQ(out[0], 0x0E);
    EXPECT_EQ(out[4], static_cast<std::uint8_t>(FrameType::KeepAlive));
    EXPECT_EQ(out[14], 0xEE);
}

// Bits 2 to 7 of the flags are carried; bits 0 and 1 follow the call.
TEST(MessageFormat, ReservedFlagBitsAreCarried)
{
    Message message;
    message.deserialize(test::toBinary(test::frameBytes(FrameType::Logout, 0xA8, Bytes{1, 2, 3})), {});
    EXPECT_EQ(message.getFlags(), 0xA8);
    EXPECT_EQ(message.getTimestamp(), 0x0123456789ABCDEF);
    const Bytes frame = binaryFrame(message, true, {});
    EXPECT_EQ(frame[5], 0xAA);
    EXPECT_EQ(binaryFrame(message, false, test::sessionKey())[5], 0xA9);
    message.deserialize(test::toBinary(frame), {});
    EXPECT_EQ(message.getFlags(), 0xAA);
    EXPECT_EQ(test::toBytes(message.getPayload(), message.getPayloadLength()), (Bytes{1, 2, 3}));
}

TEST(MessageFormat, BytesAfterTheFrameAreIgnored)
{
    Bytes data = test::frameBytes(FrameType::Final, 0, Bytes{9});
    data.insert(data.end(), {0xFF, 0xFF, 0xFF});
    Message message;
    message.deserialize(test::toBinary(data), {});
    EXPECT_EQ(message.getPayloadLength(), 1u);
    EXPECT_EQ(message.getLength(), 15u);
}
} // namespace
} // namespace quilox
