#pragma once

#include <cstdint>
#include <string>

class CPacketFormat;

// Which captured packets a traffic log filter row asks for.
enum Direction : std::uint32_t { DirectionBoth = 0, DirectionIn = 1, DirectionOut = 2 };

// One row of the traffic log filter; 0 in a field means any.
struct LogFormatRec {
    std::uint32_t direction = DirectionBoth;
    std::uint32_t sourceAddress = 0;       // network order
    std::uint32_t destinationAddress = 0;  // network order
    std::uint32_t protocol = 0;
    std::uint32_t sourcePort = 0;  // port number
    std::uint32_t destinationPort = 0;
    std::uint32_t userId = 0;

    LogFormatRec(Direction direction, std::uint32_t sourceAddress, std::uint32_t destinationAddress,
                 std::uint32_t protocol, std::uint32_t sourcePort, std::uint32_t destinationPort,
                 std::uint32_t userId);
    // A row from a "logfilter" line; throws std::runtime_error ("Invalid log format pattern.",
    // "Invalid direction log format.", or the number conversion's text).
    explicit LogFormatRec(const std::string& line);

    static bool isComment(const std::string& line);
    bool isMatchedWithLogFilter(const CPacketFormat& packet) const;
};
