// Line-oriented front end to the IPv4 and OS utilities, driven by the Python checks.
// Each input line is one command; each answer is one output line.
#include "System/IpUtils.h"
#include "System/QGetOSInfo.h"

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

namespace
{

// stoul throws when the text does not start with a number, and main answers such a line with "E".
uint32_t u32(const std::string& text)
{
    return static_cast<uint32_t>(std::stoul(text));
}

std::string answer(const std::string& line)
{
    std::istringstream in(line);
    // Words missing from the line leave their strings empty, and surplus words are ignored. One
    // read therefore serves commands with any number of arguments up to four.
    std::string command, a, b, c, d;
    in >> command >> a >> b >> c >> d;
    if (command == "toip")
        return std::to_string(IpUtils::toIP(a, ByteOrder::Host)) + " " +
               std::to_string(IpUtils::toIP(a, ByteOrder::Network));
    if (command == "tostr")
        return IpUtils::toString(u32(a), ByteOrder::Host) + " " +
               IpUtils::toString(u32(a), ByteOrder::Network);
    if (command == "hex")
        return IpUtils::hexIpToString(a);
    if (command == "cidr")
        return IpUtils::cidrToIpV4(a);
    // The cast keeps the low 8 bits, so 280 is handled as 24.
    if (command == "tomask")
        return std::to_string(IpUtils::toMask(static_cast<uint8_t>(std::stoul(a))));
    if (command == "m2c")
        return std::to_string(IpUtils::subnetMaskToCidr(a.c_str()));
    if (command == "hosts")
        return std::to_string(IpUtils::subnetHostCount(a));
    if (command == "first")
        return IpUtils::firstIpOfSubnet(a, b);
    if (command == "last")
        return IpUtils::lastIpOfSubnet(a, b);
    if (command == "inrange")
        return std::to_string(IpUtils::isIpInRange(u32(a), u32(b), u32(c)));
    if (command == "contains")
        return std::to_string(IpUtils::isIpRangeContainsNewRange(u32(a), u32(b), u32(c), u32(d)));
    if (command == "validtext")
        return std::to_string(IpUtils::isIpValid(a));
    if (command == "subnet")
        return std::to_string(IpUtils::isIpSubnetValid(a, b));
    if (command == "nic")
        return std::to_string(IpUtils::isIpSubnetValidForAssignToNIC(a, b));
    if (command == "private")
        return std::to_string(IpUtils::isPrivateIP(a));
    if (command == "osversion")
        return std::to_string(QGetOSInfo::getOSVersion());
    // An unknown command, or a blank line, gets "?", while "E" stands for a command that threw.
    return "?";
}

} // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line))
    {
        std::string reply;
        // The try block sits inside the loop, so a bad line costs only its own answer and replies
        // stay in step with the input.
        try
        {
            reply = answer(line);
        }
        catch (const std::exception&)
        {
            reply = "E";
        }
        // No flush is needed for a driver that waits for each reply: cin is tied to cout, so the
        // next read flushes it.
        std::cout << reply << '\n';
    }
    return 0;
}
