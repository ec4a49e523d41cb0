/*
 * Wraps protobuf messages in frames for the output FIFO and parses replies from the message that
 * the owner's pointer currently designates.
 */
#include "handshake/MessageChannel.h"

#include <google/protobuf/message.h>

#include "Utilities/Exceptions.h"

namespace quilox
{
void MessageChannel::put(const google::protobuf::Message& message, FrameType type)
{
    Message frame(type);
    frame.setPayload(message);
    frame.serialize(mOut, false, Utilities::Binary());
}

void MessageChannel::get(google::protobuf::Message& message)
{
    // Null means that no received message is being handled.
    if (!mCurrent)
        throw AuthMissingMessagePart();
    message.ParseFromArray(mCurrent->getPayload(), static_cast<int>(mCurrent->getPayloadLength()));
}
} // namespace quilox
