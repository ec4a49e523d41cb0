#include "TokenSettingsBlock.h"

#include <Poco/Exception.h>

namespace quilox {

void TokenSettingsBlock::setBit(unsigned byte, unsigned bit, bool on)
{
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    mBytes[byte] = static_cast<std::uint8_t>(on ? (mBytes[byte] | mask) : (mBytes[byte] & ~mask));
}

void TokenSettingsBlock::setVersion(std::uint8_t version)
{
    if (version >= 16)
        throw Poco::InvalidArgumentException("token version above 15");
    mBytes[0] = static_cast<std::uint8_t>((mBytes[0] & 0xF0) | version);
}

void TokenSettingsBlock::setZoneCount(std::uint8_t count)
{
    if (count > 7)
        throw Poco::InvalidArgumentException("zone count above 7");
    mBytes[0] = static_cast<std::uint8_t>((mBytes[0] & 0x1F) | (count << 5));
}

void TokenSettingsBlock::setDefaultZone(std::uint8_t zone)
{
    if (zone > 6)
        throw Poco::InvalidArgumentException("default zone above 6");
    mBytes[1] = static_cast<std::uint8_t>((mBytes[1] & 0xF8) | zone);
}

void TokenSettingsBlock::setServerCount(std::uint8_t count)
{
    if (count > 15)
        throw Poco::InvalidArgumentException("server count above 15");
    mBytes[1] = static_cast<std::uint8_t>((mBytes[1] & 0x87) | (count << 3));
}

void TokenSettingsBlock::setMinPinLength(std::uint8_t length)
{
    if (length >= 32)
        throw Poco::InvalidArgumentException("minimum PIN length above 31");
    mBytes[2] = static_cast<std::uint8_t>((mBytes[2] & 0xE0) | length);
}

} // namespace quilox
