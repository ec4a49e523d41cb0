#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "framing/tests/FrameTestSupport.h"
#include "framing/Message.h"

namespace quilox
{
namespace
{
using test::Bytes;

struct Mode
{
    const char* name;
    bool compress;
    bool encrypt;
};

const Mode kModes[] = {
    {"plain", false, false},
    {"lz4", true, false},
    {"encrypted", false, true},
    {"lz4_encrypted", true, true},
};

const std::size_t kSizes[] = {0, 1, 15, 16, 17, 2047, 2048, 2049, 1024 * 1024};

class MessageRoundTrip : public ::testing::TestWithParam<std::tuple<Mode, std::size_t>>
{
};

TEST_P(MessageRoundTrip, BothFormsGiveBackThePayload)
{
    const Mode mode = std::get<0>(GetParam());
    const std::size_t size = std::get<1>(GetParam());
    const Bytes payload = test::payloadOfSize(size, static_cast<std::uint32_t>(size));
    const Utilities::Binary key = mode.encrypt ? test::sessionKey() : Utilities::Binary();
    const std::uint8_t flags = (mode.compress ? Message::Compressed : 0) | (mode.encrypt ? Message::Encrypted : 0);

    Message sent = test::messageWith(FrameType::AdvancedPolicies, payload);
    Utilities::Binary frame;
    const std::uint32_t length = sent.serialize(frame, mode.compress, key);
    EXPECT_EQ(sent.getFlags(), flags);
    EXPECT_EQ(frame[5], flags);
    if (!mode.compress && !mode.encrypt)
    {
        EXPECT_EQ(length, size + 14);
    }
    if (!mode.compress && mode.encrypt)
    {
        EXPECT_EQ(length, 14 + (size / 16 + 1) * 16);
    }
    if (mode.encrypt)
    {
        EXPECT_EQ((length - 14) % 16, 0u);
    }

    Message fromBinary;
    fromBinary.deserialize(frame, key);
    EXPECT_EQ(fromBinary.getType(), FrameType::AdvancedPolicies);
    EXPECT_EQ(fromBinary.getFlags(), flags);
    EXPECT_EQ(fromBinary.getTimestamp(), sent.getTimestamp());
    EXPECT_EQ(fromBinary.getLength(), size + 14);
    EXPECT_TRUE(test::toBytes(fromBinary.getPayload(), fromBinary.getPayloadLength()) == payload);

    Poco::BasicFIFOBuffer<char> fifo(64);
    sent.serialize(fifo, mode.compress, key);
    sent.serialize(fifo, mode.compress, key);
    for (int i = 0; i < 2; ++i)
    {
        Message fromFifo;
        fromFifo.deserialize(fifo, key);
        EXPECT_EQ(fromFifo.getLength(), size + 14);
        EXPECT_TRUE(test::toBytes(fromFifo.getPayload(), fromFifo.getPayloadLength()) == payload);
    }
    EXPECT_EQ(fifo.used(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndSizes, MessageRoundTrip, ::testing::Combine(::testing::ValuesIn(kModes), ::testing::ValuesIn(kSizes)),
    [](const ::testing::TestParamInfo<MessageRoundTrip::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
    });
} // namespace
} // namespace quilox
