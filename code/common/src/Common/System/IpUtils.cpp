#include "System/IpUtils.h"

#include "Utilities/Split.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace
{

uint32_t reverseBytes(uint32_t value)
{
    return __builtin_bswap32(value);
}

// atoi without its undefined behaviour on overflow: out-of-range values clamp.
int readInt(const std::string& text)
{
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

uint32_t hostMaskOfPrefix(int prefix)
{
    if (prefix <= 0)
        return 0;
    if (prefix >= 32)
        return 0xFFFFFFFFu;
    return 0xFFFFFFFFu << (32 - prefix);
}

} // namespace

bool IpUtils::checkFormatOfIP(const std::string& ip)
{
    int groups = 0;
    int digits = 0;
    for (char c : ip)
    {
        if (c >= '0' && c <= '9')
        {
            if (++digits > 3)
                return false;
        }
        else if (c == '.')
        {
            if (digits == 0 || ++groups > 3)
                return false;
            digits = 0;
        }
        else
        {
            return false;
        }
    }
    return groups == 3 && digits > 0;
}

bool IpUtils::isMaskValid(const std::string& mask)
{
    return checkFormatOfIP(mask);
}

std::vector<std::string> IpUtils::split(const std::string& text, char separator)
{
    return Utilities::split(text, separator);
}

uint32_t IpUtils::toIP(const std::string& ip, ByteOrder order)
{
    const std::vector<std::string> pieces = split(ip, '.');
    if (pieces.size() != 4)
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
    {
        int octet = readInt(pieces[i]);
        if (octet < 0 || octet > 255)
            return 0;
        value |= static_cast<uint32_t>(octet) << (8 * i);
    }
    return order == ByteOrder::Host ? reverseBytes(value) : value;
}

std::string IpUtils::toString(uint32_t ip, ByteOrder order)
{
    if (order == ByteOrder::Host)
        ip = reverseBytes(ip);
    std::string text;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            text += '.';
        text += std::to_string((ip >> (8 * i)) & 0xFFu);
    }
    return text;
}

std::string IpUtils::hexIpToString(const std::string& hexIp)
{
    unsigned long value = std::strtoul(hexIp.c_str(), nullptr, 16);
    return toString(static_cast<uint32_t>(value), ByteOrder::Network);
}

std::string IpUtils::cidrToIpV4(const std::string& cidr)
{
    return toString(hostMaskOfPrefix(readInt(cidr)), ByteOrder::Host);
}

uint32_t IpUtils::toMask(uint8_t prefix)
{
    return toIP(cidrToIpV4(std::to_string(prefix)), ByteOrder::Network);
}

int IpUtils::subnetMaskToCidr(const char* mask)
{
    if (mask == nullptr)
        return 0;
    int octets[4] = {0, 0, 0, 0};
    int read = std::sscanf(mask, "%d.%d.%d.%d", &octets[0], &octets[1], &octets[2], &octets[3]);
    int cidr = 0;
    for (int i = 0; i < read; ++i)
    {
        switch (octets[i])
        {
        case 255: cidr += 8; break;
        case 254: cidr += 7; break;
        case 252: cidr += 6; break;
        case 248: cidr += 5; break;
        case 240: cidr += 4; break;
        case 224: cidr += 3; break;
        case 192: cidr += 2; break;
        case 128: cidr += 1; break;
        default: return cidr;
        }
    }
    return cidr;
}

bool IpUtils::isCidrMaskValid(const std::string& cidr)
{
    int prefix = std::stoi(cidr);
    return prefix >= 1 && prefix <= 32;
}

uint32_t IpUtils::subnetHostCount(uint32_t hostMask)
{
    int hostBits = hostMask == 0 ? 32 : __builtin_ctz(hostMask);
    if (hostBits == 0)
        return 0;
    return static_cast<uint32_t>(std::pow(2.0, hostBits) - 2.0);
}

uint32_t IpUtils::subnetHostCount(const std::string& mask)
{
    return subnetHostCount(toIP(mask, ByteOrder::Host));
}

uint32_t IpUtils::firstIpOfSubnet(uint32_t ip, uint32_t mask)
{
    return ip & mask;
}

std::string IpUtils::firstIpOfSubnet(const std::string& ip, const std::string& mask)
{
    return toString(firstIpOfSubnet(toIP(ip, ByteOrder::Network), toIP(mask, ByteOrder::Network)),
                    ByteOrder::Network);
}

uint32_t IpUtils::lastIpOfSubnet(uint32_t ip, uint32_t mask)
{
    return ip | ~mask;
}

std::string IpUtils::lastIpOfSubnet(const std::string& ip, const std::string& mask)
{
    return toString(lastIpOfSubnet(toIP(ip, ByteOrder::Network), toIP(mask, ByteOrder::Network)),
                    ByteOrder::Network);
}

bool IpUtils::isIpInRange(uint32_t ip, uint32_t network, uint32_t mask)
{
    return (network & mask) < ip && ip < (network | ~mask);
}

bool IpUtils::isIpRangeContainsNewRange(uint32_t network1, uint32_t mask1, uint32_t network2,
                                        uint32_t mask2)
{
    return (network2 & mask2) >= (network1 & mask1) && (network2 | ~mask2) <= (network1 | ~mask1);
}

bool IpUtils::isIpValid(uint32_t ip, bool rejectZeroFirstOctet, bool rejectZeroLastOctet)
{
    const uint32_t first = ip >> 24;
    const uint32_t last = ip & 0xFFu;
    if (rejectZeroLastOctet && last == 0)
        return false;
    if (last == 255)
        return false;
    if (ip >= 0x0ADC0000u && ip <= 0x0ADFFFFFu) // 10.220.0.0 - 10.223.255.255
        return false;
    if (ip >= 0xE0000000u) // 224.0.0.0 and above
        return false;
    if (first == 127)
        return false;
    if (rejectZeroFirstOctet && first == 0)
        return false;
    return true;
}

bool IpUtils::isIpValid(const std::string& ip)
{
    if (!checkFormatOfIP(ip))
        return false;
    const std::vector<std::string> pieces = split(ip, '.');
    if (pieces.size() != 4)
        return false;
    const int o1 = readInt(pieces[0]);
    const int o2 = readInt(pieces[1]);
    const int o3 = readInt(pieces[2]);
    const int o4 = readInt(pieces[3]);
    return o1 >= 1 && o1 <= 255 && o2 >= 0 && o2 <= 255 && o3 >= 0 && o3 <= 255 && o4 >= 1 &&
           o4 <= 254;
}

uint8_t IpUtils::prefixFromText(const std::string& cidr)
{
    // Only the low 8 bits count: 256 acts as 0, -1 as 255.
    return static_cast<uint8_t>(std::stoi(cidr));
}

bool IpUtils::isIpSubnetValid(const std::string& ip, const std::string& cidr)
{
    try
    {
        const uint32_t address = toIP(ip, ByteOrder::Host);
        if (!isIpValid(address, true, false))
            return false;
        const uint32_t mask = reverseBytes(toMask(prefixFromText(cidr)));
        if ((address & 0xFFu) == 0 && mask == 0xFFFFFFFFu)
            return false;
        return (address & mask) == address;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool IpUtils::isIpSubnetValidForAssignToNIC(const std::string& ip, const std::string& cidr)
{
    if (!isIpValid(ip))
        return false;
    const uint32_t address = toIP(ip, ByteOrder::Host);
    const uint32_t mask = reverseBytes(toMask(prefixFromText(cidr)));
    return (address & mask) < address && address < (address | ~mask);
}

bool IpUtils::isPrivateIP(const std::string& ip)
{
    if (!checkFormatOfIP(ip))
        throw std::invalid_argument("Not a valid IP");
    const std::vector<std::string> pieces = split(ip, '.');
    const int first = std::stoi(pieces[0]);
    const int second = std::stoi(pieces[1]);
    return first == 10 || (first == 172 && second >= 16 && second <= 31) ||
           (first == 192 && second == 168);
}

std::vector<std::string> IpUtils::endpointsList()
{
    std::vector<std::string> addresses;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) == -1)
    {
        std::perror("Error in retrieving network interfaces");
        return addresses;
    }
    for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* address = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
        char text[INET_ADDRSTRLEN] = {0};
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}
