#pragma once

#include <Poco/FIFOBuffer.h>

#include "Protocol/FrameType.h"
#include "framing/Message.h"

namespace google
{
namespace protobuf
{
class Message;
}
} // namespace google

namespace quilox
{
// Where a handshake puts its messages and reads the server's.
class Channel
{
public:
    virtual ~Channel() = default;
    virtual void put(const google::protobuf::Message& message, FrameType type) = 0;
    virtual void get(google::protobuf::Message& message) = 0;
};

// Frames into the connection's output FIFO, plain and uncompressed; reads the message the
// connection received last.
class MessageChannel : public Channel
{
public:
    MessageChannel(Poco::BasicFIFOBuffer<char>& out, const Message*& current) : mOut(out), mCurrent(current) {}

    void put(const google::protobuf::Message& message, FrameType type) override;
    // A body that does not parse keeps the fields read; the handshake's checks decide.
    void get(google::protobuf::Message& message) override;

private:
    Poco::BasicFIFOBuffer<char>& mOut;
    const Message*& mCurrent;
};
} // namespace quilox
