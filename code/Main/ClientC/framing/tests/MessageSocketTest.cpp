#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "framing/tests/FrameTestSupport.h"
#include "framing/Message.h"
#include "framing/MessageReceiver.h"
#include "framing/MessageSender.h"
#include "framing/tests/SocketPair.h"

namespace quilox
{
namespace
{
using test::Bytes;
using namespace std::chrono_literals;

const std::chrono::milliseconds kLongDeadline = 20s;

Bytes frameOf(Message::Type type, std::size_t size, const Utilities::Binary& key = {}, std::uint32_t seed = 1)
{
    Message message = test::messageWith(type, test::payloadOfSize(size, seed));
    Utilities::Binary out;
    const std::uint32_t length = message.serialize(out, size > 100, key);
    return test::toBytes(out.data(), length);
}

void sendAll(Poco::Net::StreamSocket& socket, const unsigned char* data, std::size_t length)
{
    while (length > 0)
    {
        const int sent = socket.sendBytes(data, static_cast<int>(length));
        ASSERT_GT(sent, 0);
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
}

void sendAll(Poco::Net::StreamSocket& socket, const Bytes& bytes)
{
    sendAll(socket, bytes.data(), bytes.size());
}

Bytes payloadOf(const Message& message)
{
    return test::toBytes(message.getPayload(), message.getPayloadLength());
}

// Hands the peer's bytes over in the given pieces, one piece before each pass of the loop.
struct Feeder
{
    Poco::Net::StreamSocket& peer;
    Bytes data;
    std::vector<std::size_t> pieces;
    std::size_t next = 0;
    std::size_t offset = 0;
    int passes = 0;

    bool operator()()
    {
        ++passes;
        if (next < pieces.size())
        {
            const std::size_t n = std::min(pieces[next++], data.size() - offset);
            sendAll(peer, data.data() + offset, n);
            offset += n;
        }
        return false;
    }
};

TEST(MessageSocket, FrameInManySmallSegmentsIsReadOnceWhole)
{
    const Utilities::Binary key = test::sessionKey();
    for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{3000}})
    {
        SCOPED_TRACE(size);
        test::SocketPair pair;
        const Bytes frame = frameOf(FrameType::Dns, size, key);
        std::vector<std::size_t> pieces(14, 1);
        for (std::size_t at = 14; at < frame.size(); at += 97)
            pieces.push_back(97);
        Feeder feed{pair.peer, frame, pieces};
        MessageReceiver receiver(kLongDeadline);
        Message message;
        ASSERT_TRUE(receiver.receive(pair.ours, message, key, std::ref(feed)));
        EXPECT_EQ(feed.offset, frame.size());
        EXPECT_GE(feed.passes, static_cast<int>(pieces.size()));
        EXPECT_EQ(message.getType(), FrameType::Dns);
        EXPECT_EQ(payloadOf(message), test::payloadOfSize(size));
        EXPECT_EQ(receiver.buffered(), 0u);
        EXPECT_EQ(receiver.bufferSize(), MessageReceiver::kBufferSize);
    }
}

// The peer closes after writing, so every frame must come out of what was sent.
TEST(MessageSocket, TwoFramesInOneSegment)
{
    struct Case
    {
        std::size_t first;
        std::size_t second;
    };
    for (const Case c : {Case{100, 50}, Case{5000, 50}, Case{5000, 5000}, Case{1000, 3000}})
    {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second));
        test::SocketPair pair;
        const Bytes first = frameOf(FrameType::ServerNeighbor, c.first, {}, 1);
        const Bytes second = frameOf(FrameType::Script, c.second, {}, 2);
        Bytes both = first;
        both.insert(both.end(), second.begin(), second.end());
        sendAll(pair.peer, both);
        pair.peer.close();

        MessageReceiver receiver(kLongDeadline);
        Message message;
        ASSERT_TRUE(receiver.receive(pair.ours, message, {}, [] { return false; }));
        EXPECT_EQ(message.getType(), FrameType::ServerNeighbor);
        EXPECT_EQ(payloadOf(message), test::payloadOfSize(c.first, 1));
        EXPECT_EQ(receiver.bufferSize(), std::max(MessageReceiver::kBufferSize, receiver.buffered()));
        if (both.size() <= MessageReceiver::kBufferSize)
        {
            EXPECT_EQ(receiver.buffered(), second.size());
        }

        ASSERT_TRUE(receiver.receive(pair.ours, message, {}, [] { return false; }));
        EXPECT_EQ(message.getType(), FrameType::Script);
        EXPECT_EQ(payloadOf(message), test::payloadOfSize(c.second, 2));
        EXPECT_EQ(receiver.buffered(), 0u);
        EXPECT_EQ(receiver.bufferSize(), MessageReceiver::kBufferSize);
    }
}

TEST(MessageSocket, LargeFrameGrowsTheBufferWhichShrinksAfterwards)
{
    test::SocketPair pair;
    const Utilities::Binary key = test::sessionKey();
    Message big = test::messageWith(FrameType::ModernPolicies, test::payloadOfSize(1024 * 1024, 3));
    Utilities::Binary out;
    const std::uint32_t length = big.serialize(out, false, key);
    const Bytes second = frameOf(FrameType::Final, 3000, key, 4);
    Bytes all = test::toBytes(out.data(), length);
    all.insert(all.end(), second.begin(), second.end());
    std::thread writer([&] { sendAll(pair.peer, all); });

    MessageReceiver receiver(kLongDeadline);
    std::size_t largest = 0;
    auto watch = [&] {
        largest = std::max(largest, receiver.bufferSize());
        return false;
    };
    Message message;
    ASSERT_TRUE(receiver.receive(pair.ours, message, key, watch));
    EXPECT_EQ(largest, length);
    EXPECT_EQ(payloadOf(message), test::payloadOfSize(1024 * 1024, 3));
    EXPECT_EQ(receiver.bufferSize(), std::max(MessageReceiver::kBufferSize, receiver.buffered()));

    ASSERT_TRUE(receiver.receive(pair.ours, message, key, watch));
    EXPECT_EQ(message.getType(), FrameType::Final);
    EXPECT_EQ(payloadOf(message), test::payloadOfSize(3000, 4));
    EXPECT_EQ(receiver.bufferSize(), MessageReceiver::kBufferSize);
    writer.join();
}

TEST(MessageSocket, ClosedPeerEndsTheReadAtOnce)
{
    const Bytes frame = frameOf(FrameType::Dns, 500);
    for (std::size_t sent : {std::size_t{0}, std::size_t{7}, std::size_t{200}})
    {
        SCOPED_TRACE(sent);
        test::SocketPair pair(Poco::Timespan(10, 0));
        sendAll(pair.peer, frame.data(), sent);
        pair.peer.close();
        MessageReceiver receiver(kLongDeadline);
        int passes = 0;
        Message message;
        try
        {
            receiver.receive(pair.ours, message, {}, [&] { return ++passes > 5; });
            ADD_FAILURE() << "no exception";
        }
        catch (const Poco::Exception& e)
        {
            EXPECT_EQ(e.code(), 110);
        }
        EXPECT_LE(passes, 2);
    }
}

TEST(MessageSocket, NoWholeFrameBeforeTheDeadlineIsCode110)
{
    struct Case
    {
        const char* name;
        std::size_t trickle;
    };
    for (const Case c : {Case{"silent", 0}, Case{"trickling", 1}})
    {
        SCOPED_TRACE(c.name);
        test::SocketPair pair;
        const Bytes frame = frameOf(FrameType::Dns, 1024 * 1024);
        Feeder feed{pair.peer, frame, std::vector<std::size_t>(c.trickle ? frame.size() : 0, 1)};
        MessageReceiver receiver(30ms);
        Message message;
        try
        {
            receiver.receive(pair.ours, message, {}, std::ref(feed));
            ADD_FAILURE() << "no exception";
        }
        catch (const Poco::Exception& e)
        {
            EXPECT_EQ(e.code(), 110);
            EXPECT_EQ(e.message(), "");
        }
        EXPECT_LT(feed.offset, frame.size());
    }
}

TEST(MessageSocket, CancelledReceiveReturnsWithoutAMessage)
{
    test::SocketPair pair;
    const Bytes frame = frameOf(FrameType::Dns, 300);
    sendAll(pair.peer, frame.data(), 20);
    MessageReceiver receiver(kLongDeadline);
    Message message(FrameType::KeepAlive);
    int passes = 0;
    EXPECT_FALSE(receiver.receive(pair.ours, message, {}, [&] { return ++passes > 3; }));
    EXPECT_EQ(message.getType(), FrameType::KeepAlive);
    EXPECT_EQ(receiver.buffered(), 20u);

    sendAll(pair.peer, frame.data() + 20, frame.size() - 20);
    ASSERT_TRUE(receiver.receive(pair.ours, message, {}, [] { return false; }));
    EXPECT_EQ(payloadOf(message), test::payloadOfSize(300));
    EXPECT_FALSE(receiver.receive(pair.ours, message, {}, [] { return true; }));
}

TEST(MessageSocket, ImpossibleLengthIsRefusedBeforeTheBufferGrows)
{
    for (std::uint32_t length : {0u, 13u, 0xFFFFFFFFu, 64u * 1024 * 1024 + 1})
    {
        SCOPED_TRACE(length);
        test::SocketPair pair;
        sendAll(pair.peer, test::frameBytes(length, FrameType::Dns, 0, 0, Bytes(10)));
        MessageReceiver receiver(kLongDeadline);
        Message message;
        EXPECT_THROW(receiver.receive(pair.ours, message, {}, [] { return false; }), Poco::ProtocolException);
        EXPECT_EQ(receiver.bufferSize(), MessageReceiver::kBufferSize);
    }
}

TEST(MessageSocket, SendWritesEveryBufferedFrame)
{
    test::SocketPair pair(Poco::Timespan(10, 0));
    Poco::BasicFIFOBuffer<char> out(1024);
    Message first = test::messageWith(FrameType::SymmetricAuthentication1, test::payloadOfSize(50, 5));
    Message second = test::messageWith(FrameType::HealthCheck, test::payloadOfSize(600000, 6));
    first.serialize(out, false, {});
    second.serialize(out, true, test::sessionKey());
    const std::size_t total = out.used();

    MessageReceiver receiver(kLongDeadline);
    std::vector<Message> received(2);
    std::thread reader([&] {
        for (Message& m : received)
            receiver.receive(pair.ours, m, test::sessionKey(), [] { return false; });
    });
    sendBuffered(pair.peer, out, [] { return false; });
    reader.join();
    EXPECT_EQ(out.used(), 0u);
    EXPECT_GT(total, 14u);
    EXPECT_EQ(received[0].getType(), FrameType::SymmetricAuthentication1);
    EXPECT_EQ(payloadOf(received[0]), test::payloadOfSize(50, 5));
    EXPECT_EQ(received[1].getType(), FrameType::HealthCheck);
    EXPECT_EQ(payloadOf(received[1]), test::payloadOfSize(600000, 6));
}

TEST(MessageSocket, SendStopsWhenCancelled)
{
    test::SocketPair pair;
    Poco::BasicFIFOBuffer<char> out(1024);
    Message(FrameType::Authenticated).serialize(out, false, {});
    sendBuffered(pair.peer, out, [] { return true; });
    EXPECT_EQ(out.used(), 14u);
    pair.peer.close();
    MessageReceiver receiver(kLongDeadline);
    Message message;
    EXPECT_THROW(receiver.receive(pair.ours, message, {}, [] { return false; }), Poco::Exception);
}

// Without MSG_NOSIGNAL the write would end the process with SIGPIPE.
TEST(MessageSocket, SendToAClosedPeerRaises)
{
    test::SocketPair pair;
    pair.ours.close();
    Poco::BasicFIFOBuffer<char> out(1024);
    Message(FrameType::Authenticated).serialize(out, false, {});
    EXPECT_THROW(sendBuffered(pair.peer, out, [] { return false; }), Poco::Exception);
}
} // namespace
} // namespace quilox
