#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include <Poco/FIFOBuffer.h>
#include <Poco/Net/StreamSocket.h>

#include "framing/Message.h"
#include "Utilities/Binary.h"

namespace quilox
{
// The receiving side of a login connection: buffers bytes from a TCP socket until one whole
// frame is at hand. The buffer starts at 2048 bytes, grows to the length of a larger frame and
// shrinks back once that frame is read; bytes behind a frame stay for the next call.
class MessageReceiver
{
public:
    static constexpr std::size_t kBufferSize = 2048;
    static constexpr std::chrono::milliseconds kDefaultDeadline{15000};

    explicit MessageReceiver(std::chrono::milliseconds deadline = kDefaultDeadline);

    // Returns true with the next frame in message, false when isCancelled turned true first.
    // The wait for data is bounded by the socket's receive timeout, so isCancelled is read at
    // least that often. No whole frame within the deadline, or a peer that closed the
    // connection: Poco::Exception with code 110. A malformed frame: Poco::ProtocolException.
    // Other socket errors propagate.
    bool receive(Poco::Net::StreamSocket& socket, Message& message, const Utilities::Binary& key,
                 const std::function<bool()>& isCancelled);

    void setDeadline(std::chrono::milliseconds deadline) { mDeadline = deadline; }

    std::size_t bufferSize() const { return mBuffer->size(); }
    std::size_t buffered() const { return mBuffer->used(); }

private:
    void fill(Poco::Net::StreamSocket& socket);
    void shrink();

    std::chrono::milliseconds mDeadline;
    std::unique_ptr<Poco::BasicFIFOBuffer<char>> mBuffer;
};
} // namespace quilox
