/*
 * Turns JSON text from the user interface into checked values, zones and servers. Text is parsed
 * first, then each field is fetched by key, checked for type and range, and only then converted.
 * Any mismatch ends in Poco::InvalidArgumentException, so a record is returned complete or not at
 * all.
 */
#include "ui/UiJsonFields.h"

#include <algorithm>

#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>

#include "Utilities/TextConversions.h"

namespace quilox
{
namespace UiJsonFields
{
namespace
{
// Marked noreturn because the callers go straight on to use the value after a failed check.
[[noreturn]] void refuse(const char* key, const std::string& why)
{
    throw Poco::InvalidArgumentException(std::string("\"") + key + "\" " + why + ".");
}
} // namespace

nlohmann::json parse(const std::wstring& text, const std::string& message)
{
    const std::string utf8 = Utilities::to_utf8(text);
    // An empty result from text that was not empty means the conversion failed. Empty input goes
    // on to the parser, which rejects it with the same message.
    if (utf8.empty() && !text.empty())
        throw Poco::InvalidArgumentException(message);
    // The false argument turns off the parser's exceptions; errors come back as a discarded value
    // instead.
    auto parsed = nlohmann::json::parse(utf8, nullptr, false);
    if (parsed.is_discarded())
        throw Poco::InvalidArgumentException(message);
    return parsed;
}

nlohmann::json parseObject(const std::wstring& text, const std::string& message)
{
    auto parsed = parse(text, message);
    if (!parsed.is_object())
        throw Poco::InvalidArgumentException(message);
    return parsed;
}

// The reference points into the given object, which must outlive it; do not pass a temporary.
const nlohmann::json& member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        refuse(key, "belongs to an object, and the value is none");
    const auto it = object.find(key);
    if (it == object.end())
        refuse(key, "is missing");
    return *it;
}

std::string text(const nlohmann::json& object, const char* key, std::size_t maxBytes)
{
    const auto& value = member(object, key);
    if (!value.is_string())
        refuse(key, "is not a text");
    // The limit counts UTF-8 bytes, not characters: "é" takes two.
    const auto& result = value.get_ref<const std::string&>();
    if (result.size() > maxBytes)
        refuse(key, "is longer than " + std::to_string(maxBytes) + " bytes");
    return result;
}

std::uint32_t number(const nlohmann::json& object, const char* key, std::uint32_t max)
{
    const auto& value = member(object, key);
    if (!value.is_number_integer())
        refuse(key, "is not a whole number");
    // Large unsigned values are compared as unsigned, since 18446744073709551615 read as signed
    // would be -1. The other branch catches negative numbers. A value such as 1.0 was refused
    // above as not whole.
    if (value.is_number_unsigned() ? value.get<std::uint64_t>() > max : value.get<std::int64_t>() < 0 ||
                                                                            value.get<std::int64_t>() > max)
        refuse(key, "is outside 0 to " + std::to_string(max));
    return static_cast<std::uint32_t>(value.get<std::int64_t>());
}

bool flag(const nlohmann::json& object, const char* key)
{
    const auto& value = member(object, key);
    if (!value.is_boolean())
        refuse(key, "is not true or false");
    return value.get<bool>();
}

bool optionalFlag(const nlohmann::json& object, const char* key)
{
    // Only a missing key means false. A present null or number is still refused, as is a value
    // that is not an object.
    if (object.is_object() && object.find(key) == object.end())
        return false;
    return flag(object, key);
}

const nlohmann::json& array(const nlohmann::json& object, const char* key)
{
    const auto& value = member(object, key);
    if (!value.is_array())
        refuse(key, "is not a list");
    return value;
}

Zone zone(const nlohmann::json& object, const char* numberKey)
{
    Zone zone;
    // Keeps the low three bits, so 9 becomes zone 1 rather than an error.
    zone.setZoneNumber(static_cast<std::uint8_t>(number(object, numberKey, 0xffffffffu) & 7));
    zone.setName(text(object, "name", Zone::nameSize));
    zone.setUserId(number(object, "userID", 0xffffffffu));
    zone.setSequential(number(object, "serverSelectionMode", 1) == 1);
    return zone;
}

Server server(const nlohmann::json& object, const char* zoneKey, std::uint8_t zone, bool keepText)
{
    Server server;
    // With a null zoneKey the caller's zone is used as it is, without the mask.
    server.setZoneNumber(zoneKey ? static_cast<std::uint8_t>(number(object, zoneKey, 0xffffffffu) & 7) : zone);
    server.setServerId(number(object, "id", 0xffffffffu));
    server.setName(text(object, "name", Server::nameSize));
    const std::string address = text(object, "address", Server::addressSize);
    Poco::Net::IPAddress ip;
    const bool parsed = Poco::Net::IPAddress::tryParse(address, ip);
    // Refused here because the conversion below copies exactly four address bytes.
    if (parsed && ip.family() == Poco::Net::IPAddress::IPv6)
        refuse("address", "is an IPv6 address, which a server record cannot hold");
    if (parsed && !keepText)
    {
        std::array<std::uint8_t, 4> bytes{};
        std::copy_n(static_cast<const std::uint8_t*>(ip.addr()), 4, bytes.begin());
        server.setIPv4Bytes(bytes);
    }
    else
    {
        // The zones file stores every address as text.
        server.setAddressKind(Server::HostName);
        server.setAddressText(address);
    }
    server.setTunnelPort(static_cast<std::uint16_t>(number(object, "port", 0xffff)));
    server.setWeight(static_cast<std::uint8_t>(number(object, "weight", 100)));
    server.setEnabled(flag(object, "active"));
    return server;
}
} // namespace UiJsonFields
} // namespace quilox
