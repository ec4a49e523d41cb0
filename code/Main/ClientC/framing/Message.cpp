#include "framing/Message.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <Poco/Exception.h>
#include <google/protobuf/message.h>

#include "framing/FrameCipher.h"
#include "framing/FrameCompression.h"
#include "framing/LittleEndian.h"

namespace quilox
{
namespace
{
// LZ4 and the cipher engines count in int.
const std::uint32_t kLargestFrame = static_cast<std::uint32_t>(std::numeric_limits<int>::max());

std::atomic<std::uint32_t> maximumLength{Message::kDefaultMaximumFrameLength};

std::int64_t nowInMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

[[noreturn]] void tooLargeToSend(std::size_t room)
{
    throw Poco::InvalidArgumentException("A frame of up to " + std::to_string(room) + " bytes is too large to send");
}
} // namespace

void Message::setMaximumFrameLength(std::uint32_t length)
{
    maximumLength.store(std::clamp(length, kHeaderLength, kLargestFrame));
}

std::uint32_t Message::maximumFrameLength()
{
    return maximumLength.load();
}

Message::Message(Type type) : mType(type)
{
}

void Message::setPayload(const google::protobuf::Message& message)
{
    const std::size_t size = message.ByteSizeLong();
    if (size > kLargestFrame - kHeaderLength)
        tooLargeToSend(size);
    Utilities::Binary payload(static_cast<unsigned int>(size), 0);
    if (size > 0 && !message.SerializeToArray(payload.data(), static_cast<int>(size)))
        throw Poco::InvalidArgumentException("Payload message " + message.GetTypeName() + " does not serialise");
    mPayload = std::move(payload);
    mLength = mPayload.length() + kHeaderLength;
}

std::uint32_t Message::peekLength(const unsigned char* header)
{
    return le::get32(header);
}

void Message::checkLength(std::uint32_t length)
{
    if (length < kHeaderLength)
        throw Poco::ProtocolException("Frame length " + std::to_string(length) + " is below the " +
                                      std::to_string(kHeaderLength) + "-byte header");
    const std::uint32_t maximum = maximumFrameLength();
    if (length > maximum)
        throw Poco::ProtocolException("Frame length " + std::to_string(length) + " exceeds the limit of " +
                                      std::to_string(maximum) + " bytes");
}

std::size_t Message::requiredRoom(bool compress, const FrameCipher* cipher) const
{
    std::size_t room = compress ? FrameCompression::bound(mPayload.length()) : mPayload.length();
    if (room > kLargestFrame - kHeaderLength - 64)
        tooLargeToSend(room);
    if (cipher != nullptr)
        room = static_cast<std::size_t>(cipher->requiredSize(static_cast<int>(room)));
    return room + kHeaderLength;
}

std::uint32_t Message::write(unsigned char* frame, std::size_t room, bool compress, FrameCipher* cipher)
{
    const bool encrypt = cipher != nullptr;
    const std::uint8_t flags =
        static_cast<std::uint8_t>((compress ? Compressed : 0) | (encrypt ? Encrypted : 0) | (mFlags & 0xFC));
    const std::int64_t timestamp = nowInMilliseconds();

    le::put32(frame, 0);
    frame[4] = static_cast<std::uint8_t>(mType);
    frame[5] = flags;
    le::put64(frame + 6, static_cast<std::uint64_t>(timestamp));

    unsigned char* body = frame + kHeaderLength;
    const std::size_t bodyRoom = room - kHeaderLength;
    std::size_t bodyLength = mPayload.length();
    if (compress)
        bodyLength = FrameCompression::compress(mPayload.data(), mPayload.length(), body, bodyRoom);
    else if (bodyLength > 0)
        std::memcpy(body, mPayload.data(), bodyLength);
    if (encrypt)
        bodyLength = static_cast<std::size_t>(cipher->encrypt(body, static_cast<int>(bodyLength)));

    const std::uint32_t total = static_cast<std::uint32_t>(bodyLength + kHeaderLength);
    le::put32(frame, total);
    mFlags = flags;
    mTimestamp = timestamp;
    return total;
}

void Message::serialize(Poco::BasicFIFOBuffer<char>& out, bool compress, const Utilities::Binary& key)
{
    std::unique_ptr<FrameCipher> cipher = key.length() > 0 ? std::make_unique<FrameCipher>(key) : nullptr;
    const std::size_t room = requiredRoom(compress, cipher.get());
    if (out.size() < out.used() + room)
        out.resize(out.used() + room, true);
    unsigned char* frame = reinterpret_cast<unsigned char*>(out.next());
    out.advance(write(frame, room, compress, cipher.get()));
}

std::uint32_t Message::serialize(Utilities::Binary& out, bool compress, const Utilities::Binary& key)
{
    std::unique_ptr<FrameCipher> cipher = key.length() > 0 ? std::make_unique<FrameCipher>(key) : nullptr;
    const std::size_t room = requiredRoom(compress, cipher.get());
    if (out.length() < room)
        out.resize(static_cast<unsigned int>(room), 0, true);
    return write(out.data(), room, compress, cipher.get());
}

std::uint32_t Message::read(const unsigned char* data, std::size_t available, const Utilities::Binary& key)
{
    if (available < kHeaderLength)
        throw Poco::ProtocolException("Frame header incomplete: " + std::to_string(available) + " of " +
                                      std::to_string(kHeaderLength) + " bytes");
    const std::uint32_t length = peekLength(data);
    checkLength(length);
    if (length > available)
        throw Poco::ProtocolException("Frame of " + std::to_string(length) + " bytes incomplete: " +
                                      std::to_string(available) + " bytes at hand");
    const Type type = static_cast<Type>(data[4]);
    const std::uint8_t flags = data[5];
    const std::int64_t timestamp = static_cast<std::int64_t>(le::get64(data + 6));

    const unsigned char* body = data + kHeaderLength;
    std::size_t bodyLength = length - kHeaderLength;
    Utilities::Binary plain;
    if (flags & Encrypted)
    {
        if (key.length() == 0)
            throw Poco::ProtocolException("Encrypted frame received before a session key exists");
        plain = FrameCipher(key).decrypt(body, static_cast<int>(bodyLength));
        body = plain.data();
        bodyLength = plain.length();
    }
    Utilities::Binary payload =
        (flags & Compressed)
            ? FrameCompression::decompress(body, bodyLength, maximumFrameLength() - kHeaderLength)
            : Utilities::Binary(body, static_cast<unsigned int>(bodyLength));

    mType = type;
    mFlags = flags;
    mTimestamp = timestamp;
    mPayload = std::move(payload);
    mLength = mPayload.length() + kHeaderLength;
    return length;
}

void Message::deserialize(Poco::BasicFIFOBuffer<char>& in, const Utilities::Binary& key)
{
    const std::size_t used = in.used();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(in.begin());
    in.drain(read(data, used, key));
}

void Message::deserialize(const Utilities::Binary& in, const Utilities::Binary& key)
{
    read(in.data(), in.length(), key);
}
} // namespace quilox
