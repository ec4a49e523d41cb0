#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framing/Message.h"
#include "Utilities/Binary.h"

namespace quilox
{
namespace test
{
using Bytes = std::vector<unsigned char>;

// A frame laid out byte by byte, independent of the code under test.
inline Bytes frameBytes(std::uint32_t length, Message::Type type, std::uint8_t flags, std::int64_t timestamp,
                        const Bytes& body)
{
    Bytes frame;
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<unsigned char>(length >> (8 * i)));
    frame.push_back(static_cast<unsigned char>(type));
    frame.push_back(flags);
    for (int i = 0; i < 8; ++i)
        frame.push_back(static_cast<unsigned char>(static_cast<std::uint64_t>(timestamp) >> (8 * i)));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

inline Bytes frameBytes(Message::Type type, std::uint8_t flags, const Bytes& body)
{
    return frameBytes(static_cast<std::uint32_t>(body.size() + 14), type, flags, 0x0123456789ABCDEF, body);
}

// Half runs of one byte, half a simple generator: compressible but not trivial.
inline Bytes payloadOfSize(std::size_t size, std::uint32_t seed = 1)
{
    Bytes payload(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i)
    {
        x = x * 1103515245u + 12345u;
        payload[i] = (i / 64) % 2 == 0 ? static_cast<unsigned char>('A' + (i / 128) % 26)
                                       : static_cast<unsigned char>(x >> 16);
    }
    return payload;
}

inline Utilities::Binary toBinary(const Bytes& bytes)
{
    return Utilities::Binary(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

inline Bytes toBytes(const unsigned char* data, std::size_t length)
{
    return Bytes(data, data + length);
}

inline Bytes toBytes(const Utilities::Binary& binary)
{
    return toBytes(binary.data(), binary.length());
}

// A message carrying exactly these payload bytes, read from a plain frame.
inline Message messageWith(Message::Type type, const Bytes& payload)
{
    Message message;
    message.deserialize(toBinary(frameBytes(type, 0, payload)), Utilities::Binary());
    return message;
}

inline Utilities::Binary sessionKey()
{
    Bytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<unsigned char>(0xA0 + i * 7);
    return toBinary(key);
}
} // namespace test
} // namespace quilox
