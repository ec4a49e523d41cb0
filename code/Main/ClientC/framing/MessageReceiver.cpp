#include "framing/MessageReceiver.h"

#include <algorithm>

#include <Poco/Exception.h>

namespace quilox
{
namespace
{
// The code the connection retries for a lost or silent server.
const int kTimedOut = 110;
} // namespace

MessageReceiver::MessageReceiver(std::chrono::milliseconds deadline)
    : mDeadline(deadline), mBuffer(std::make_unique<Poco::BasicFIFOBuffer<char>>(kBufferSize))
{
}

bool MessageReceiver::receive(Poco::Net::StreamSocket& socket, Message& message, const Utilities::Binary& key,
                              const std::function<bool()>& isCancelled)
{
    const auto start = std::chrono::steady_clock::now();
    while (!isCancelled())
    {
        if (mBuffer->used() >= Message::kHeaderLength)
        {
            unsigned char header[4];
            mBuffer->peek(reinterpret_cast<char*>(header), sizeof header);
            const std::uint32_t length = Message::peekLength(header);
            Message::checkLength(length);
            if (mBuffer->size() < length)
                mBuffer->resize(length, true);
            if (mBuffer->used() >= length)
            {
                message.deserialize(*mBuffer, key);
                shrink();
                return true;
            }
        }
        if (std::chrono::steady_clock::now() - start >= mDeadline)
            throw Poco::Exception("", kTimedOut);
        fill(socket);
    }
    return false;
}

void MessageReceiver::fill(Poco::Net::StreamSocket& socket)
{
    int received = 0;
    try
    {
        received = socket.receiveBytes(*mBuffer);
    }
    catch (const Poco::TimeoutException&)
    {
        return;
    }
    if (received == 0)
        throw Poco::Exception("Connection closed by the server", kTimedOut);
}

void MessageReceiver::shrink()
{
    const std::size_t size = std::max(kBufferSize, mBuffer->used());
    if (mBuffer->size() <= size)
        return;
    // A fresh buffer gives the memory of a large frame back.
    auto smaller = std::make_unique<Poco::BasicFIFOBuffer<char>>(size);
    smaller->write(mBuffer->begin(), mBuffer->used());
    mBuffer = std::move(smaller);
}
} // namespace quilox
