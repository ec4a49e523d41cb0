#pragma once

#include "System/ByteOrder.h"

#include <cstdint>
#include <string>
#include <vector>

// IPv4 addresses, masks and subnets in dotted text and numeric form.
// Malformed input gives a neutral answer (0, false or a default) unless noted.
class IpUtils
{
public:
    // Four groups of 1-3 decimal digits joined by single dots, nothing else.
    // Octet values are not checked.
    static bool checkFormatOfIP(const std::string& ip);
    static bool isMaskValid(const std::string& mask);

    // Dotted text to a number in the given order; 0 when malformed.
    static uint32_t toIP(const std::string& ip, ByteOrder order);
    static std::string toString(uint32_t ip, ByteOrder order);
    // Hexadecimal text (as strtoul base 16) read as a Network-order value.
    static std::string hexIpToString(const std::string& hexIp);
    // Pieces between separators; empty inner pieces kept, none added after a final separator.
    static std::vector<std::string> split(const std::string& text, char separator);

    // Prefix length (read as atoi) to a dotted mask; 32 or more gives all ones,
    // a negative prefix gives "0.0.0.0".
    static std::string cidrToIpV4(const std::string& cidr);
    // Prefix length to a Network-order mask; above 32 gives all ones.
    static uint32_t toMask(uint8_t prefix);
    static int subnetMaskToCidr(const char* mask);
    // True for 1..32; throws std::invalid_argument / std::out_of_range for no number.
    static bool isCidrMaskValid(const std::string& cidr);
    static uint32_t subnetHostCount(uint32_t hostMask);
    static uint32_t subnetHostCount(const std::string& mask);

    static uint32_t firstIpOfSubnet(uint32_t ip, uint32_t mask);
    static std::string firstIpOfSubnet(const std::string& ip, const std::string& mask);
    static uint32_t lastIpOfSubnet(uint32_t ip, uint32_t mask);
    static std::string lastIpOfSubnet(const std::string& ip, const std::string& mask);
    // Host values; network and broadcast addresses are outside the range.
    static bool isIpInRange(uint32_t ip, uint32_t network, uint32_t mask);
    // Host values; true when subnet 2 lies inside subnet 1, ends included.
    static bool isIpRangeContainsNewRange(uint32_t network1, uint32_t mask1, uint32_t network2,
                                          uint32_t mask2);

    // Host value; rejects broadcast-like, 10.220/14, multicast and above, loopback.
    static bool isIpValid(uint32_t ip, bool rejectZeroFirstOctet, bool rejectZeroLastOctet);
    static bool isIpValid(const std::string& ip);
    static bool isIpSubnetValid(const std::string& ip, const std::string& cidr);
    // Throws std::invalid_argument / std::out_of_range when the prefix holds no number.
    static bool isIpSubnetValidForAssignToNIC(const std::string& ip, const std::string& cidr);
    // Throws std::invalid_argument("Not a valid IP") for a malformed address.
    static bool isPrivateIP(const std::string& ip);

    // IPv4 addresses of every interface, in the system's order, duplicates kept.
    static std::vector<std::string> endpointsList();

private:
    static uint8_t prefixFromText(const std::string& cidr);
};
