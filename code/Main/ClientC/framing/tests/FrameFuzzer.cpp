// Frame parser under arbitrary input: a refused frame raises Poco::ProtocolException and
// nothing else; an accepted one survives being written and read again in both forms.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <Poco/Exception.h>

#include "framing/Message.h"
#include "Utilities/Binary.h"

namespace
{
const Utilities::Binary& fuzzKey()
{
    static const Utilities::Binary key(32, 0x5A);
    return key;
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Smaller than the default so large announced lengths stay quick to refuse or fill.
    static const bool limited = [] {
        quilox::Message::setMaximumFrameLength(1u << 20);
        return true;
    }();
    (void)limited;
    if (size < 1 || size > (1u << 21))
        return 0;
    const Utilities::Binary& key = (data[0] & 1) ? fuzzKey() : Utilities::Binary();
    const Utilities::Binary input(data + 1, static_cast<unsigned int>(size - 1));

    quilox::Message message;
    try
    {
        message.deserialize(input, key);
    }
    catch (const Poco::ProtocolException&)
    {
        return 0;
    }
    require(message.getLength() == message.getPayloadLength() + quilox::Message::kHeaderLength);

    Poco::BasicFIFOBuffer<char> fifo(input.length() + 1);
    fifo.write(reinterpret_cast<const char*>(input.data()), input.length());
    quilox::Message fromFifo;
    fromFifo.deserialize(fifo, key);
    require(fromFifo.getPayloadLength() == message.getPayloadLength());
    require(fifo.used() < input.length());

    const bool compress = (message.getFlags() & quilox::Message::Compressed) != 0;
    const bool encrypt = (message.getFlags() & quilox::Message::Encrypted) != 0;
    Utilities::Binary written;
    const std::uint32_t length = message.serialize(written, compress, encrypt ? fuzzKey() : Utilities::Binary());
    require(length <= written.length());
    quilox::Message again;
    again.deserialize(written, fuzzKey());
    require(again.getType() == message.getType());
    require(again.getFlags() == message.getFlags());
    require(again.getPayloadLength() == message.getPayloadLength());
    require(message.getPayloadLength() == 0 ||
            std::memcmp(again.getPayload(), message.getPayload(), message.getPayloadLength()) == 0);
    return 0;
}
