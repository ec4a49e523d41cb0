#pragma once

#include <cstddef>
#include <cstdint>

#include <Poco/FIFOBuffer.h>

#include "Config/Loggable.h"
#include "Protocol/FrameType.h"
#include "Utilities/Binary.h"

namespace google
{
namespace protobuf
{
class Message;
}
} // namespace google

namespace quilox
{
class FrameCipher;

// One frame of the client-server protocol: a 14-byte little-endian header (total length, type,
// flags, timestamp in ms) and a body holding the serialised payload, optionally LZ4-compressed
// (raw length, then the block) and optionally encrypted with zelk2fast-CBC under a zero IV.
//
// Malformed frames raise Poco::ProtocolException and leave the message and the input unchanged.
class Message : public Loggable
{
public:
    // The frame type byte; any value may arrive, the named ones carry something.
    using Type = FrameType;

    enum Flag : std::uint8_t
    {
        Encrypted = 0x01,
        Compressed = 0x02,
    };

    static constexpr std::uint32_t kHeaderLength = 14;
    static constexpr std::uint32_t kDefaultMaximumFrameLength = 64u * 1024u * 1024u;

    // Frames (and decompressed payloads plus header) longer than this are refused when read.
    // Process-wide; a setting is held to the range from the header length to 2^31 - 1.
    static void setMaximumFrameLength(std::uint32_t length);
    static std::uint32_t maximumFrameLength();

    explicit Message(Type type = FrameType::NotRead);

    Type getType() const { return mType; }
    void setType(Type type) { mType = type; }
    std::uint32_t getLength() const { return mLength; }
    std::uint8_t getFlags() const { return mFlags; }
    std::int64_t getTimestamp() const { return mTimestamp; }
    const unsigned char* getPayload() const { return mPayload.data(); }
    std::uint32_t getPayloadLength() const { return mPayload.length(); }

    // The payload becomes the message's serialisation.
    void setPayload(const google::protobuf::Message& message);

    // A non-empty key encrypts the body; one shorter than 32 bytes raises Crypto::CryptoException.
    // Appends one frame to the FIFO, growing it when the room is short.
    void serialize(Poco::BasicFIFOBuffer<char>& out, bool compress, const Utilities::Binary& key);
    // Writes one frame at the start of out (grown when too short); returns the frame length.
    std::uint32_t serialize(Utilities::Binary& out, bool compress, const Utilities::Binary& key);

    // Takes the whole frame at the front of the FIFO.
    void deserialize(Poco::BasicFIFOBuffer<char>& in, const Utilities::Binary& key);
    // Reads the frame at the start of the byte string; bytes after it are ignored.
    void deserialize(const Utilities::Binary& in, const Utilities::Binary& key);

    // The total length announced by a frame header; the header must be at hand.
    static std::uint32_t peekLength(const unsigned char* header);
    // Refuses a total length below the header or above the maximum.
    static void checkLength(std::uint32_t length);

private:
    // cipher is null for a plain body.
    std::size_t requiredRoom(bool compress, const FrameCipher* cipher) const;
    std::uint32_t write(unsigned char* frame, std::size_t room, bool compress, FrameCipher* cipher);
    // Parses the frame at data; returns its total length.
    std::uint32_t read(const unsigned char* data, std::size_t available, const Utilities::Binary& key);

    std::uint32_t mLength = kHeaderLength;
    Type mType = FrameType::NotRead;
    std::uint8_t mFlags = 0;
    std::int64_t mTimestamp = 0;
    Utilities::Binary mPayload;
};
} // namespace quilox
