#include "System/AddressesV4Utility.h"

#include "System/IpUtils.h"
#include "Utilities/StringUtils.h"

#include <stdexcept>

namespace quilox
{

namespace
{

uint16_t portOf(const std::string& text, uint16_t defaultPort)
{
    try
    {
        const auto port = static_cast<uint16_t>(std::stoul(text, nullptr, 10));
        return port == 0 ? defaultPort : port;
    }
    catch (const std::exception&)
    {
        return defaultPort;
    }
}

} // namespace

std::string AddressesV4Utility::toString(const std::vector<AddressV4>& addresses,
                                         AddressV4::Type type, char separator)
{
    std::string text;
    for (std::size_t i = 0; i < addresses.size(); ++i)
    {
        if (i > 0)
            text += separator;
        text += addresses[i].toString(type);
    }
    return text;
}

std::vector<AddressV4> AddressesV4Utility::parseToAddresses(const std::string& text,
                                                            uint16_t defaultPort,
                                                            char listSeparator, char portSeparator)
{
    std::vector<AddressV4> addresses;
    for (const std::string& item : StringUtils::split(text, listSeparator, false))
    {
        const std::vector<std::string> pieces = StringUtils::split(item, portSeparator, false);
        if (pieces.empty())
            continue;
        const uint32_t ip = IpUtils::toIP(pieces[0], ByteOrder::Host);
        const uint16_t port = pieces.size() > 1 ? portOf(pieces[1], defaultPort) : defaultPort;
        addresses.emplace_back(ip, port);
    }
    return addresses;
}

} // namespace quilox
