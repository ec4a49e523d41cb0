#include "logs/LogFormatRec.h"

#include "packet/PacketFormat.h"

#include <System/IpUtils.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <stdexcept>

namespace {

// Longer lines are not searched: the regex engine recurses per character.
constexpr std::size_t maximumLineLength = 512;

const std::regex& linePattern() {
    static const std::regex pattern(
        "logfilter\\s+(in|out|0)\\s+([0-9.]+)\\s+([0-9.]+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)",
        std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

const std::regex& commentPattern() {
    static const std::regex pattern("^\\s*#", std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

std::uint32_t number(const std::string& text) {
    return static_cast<std::uint32_t>(std::stoi(text));  // beyond 2147483647: std::out_of_range
}

}  // namespace

LogFormatRec::LogFormatRec(Direction direction, std::uint32_t sourceAddress, std::uint32_t destinationAddress,
                           std::uint32_t protocol, std::uint32_t sourcePort, std::uint32_t destinationPort,
                           std::uint32_t userId)
    : direction(direction),
      sourceAddress(sourceAddress),
      destinationAddress(destinationAddress),
      protocol(protocol),
      sourcePort(sourcePort),
      destinationPort(destinationPort),
      userId(userId) {}

LogFormatRec::LogFormatRec(const std::string& line) {
    if (line.size() > maximumLineLength) throw std::runtime_error("Invalid log format pattern.");
    std::string lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::smatch match;
    if (!std::regex_search(lower, match, linePattern())) throw std::runtime_error("Invalid log format pattern.");
    const std::string word = match[1].str();
    if (word == "in") {
        direction = DirectionIn;
    } else if (word == "out") {
        direction = DirectionOut;
    } else if (word == "0") {
        direction = DirectionBoth;
    } else {
        throw std::runtime_error("Invalid direction log format.");
    }
    sourceAddress = IpUtils::toIP(match[2].str(), ByteOrder::Network);
    destinationAddress = IpUtils::toIP(match[3].str(), ByteOrder::Network);
    protocol = number(match[4].str());
    sourcePort = number(match[5].str());
    destinationPort = number(match[6].str());
    userId = number(match[7].str());
}

bool LogFormatRec::isComment(const std::string& line) {
    if (line.size() > maximumLineLength) return false;
    return std::regex_search(line, commentPattern());
}

bool LogFormatRec::isMatchedWithLogFilter(const CPacketFormat& packet) const {
    const std::uint8_t wanted = static_cast<std::uint8_t>(direction);
    if ((wanted == DirectionIn && !packet.captured) || (wanted == DirectionOut && packet.captured)) return false;
    if (sourceAddress != 0 && sourceAddress != packet.ip.srcAddr) return false;
    if (destinationAddress != 0 && destinationAddress != packet.ip.dstAddr) return false;
    if (protocol != 0) {
        if (protocol != packet.ip.protocol) return false;
        if (sourcePort != 0 && static_cast<std::uint16_t>(sourcePort) != ntohs(packet.ip.srcPort)) return false;
        if (destinationPort != 0 && static_cast<std::uint16_t>(destinationPort) != ntohs(packet.ip.dstPort)) {
            return false;
        }
    }
    if (userId == 0) return true;
    return userId == packet.ip.userId && packet.linkType != ETH_TYPE_ARP;
}
