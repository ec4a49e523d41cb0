#pragma once

#include "framing/Message.h"

namespace quilox
{
// The message's payload read as Proto. A body that does not parse keeps the fields read before
// the fault; the caller's checks decide what to make of them.
template <typename Proto>
Proto parsePayload(const Message& message)
{
    Proto proto;
    proto.ParseFromArray(message.getPayload(), static_cast<int>(message.getPayloadLength()));
    return proto;
}
} // namespace quilox
