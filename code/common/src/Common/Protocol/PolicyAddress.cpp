/*
 * Converts IPv4 addresses between text and number, adding an octet range check in front of the
 * IpUtils parser.
 */
#include "Protocol/PolicyAddress.h"

#include "System/IpUtils.h"

namespace quilox {
namespace {

bool octetsInRange(const std::string& text) {
    unsigned value = 0;
    for (char c : text) {
        if (c == '.') {
            value = 0;
            continue;
        }
        // Assumes digits and dots only, so the format check must run first. Testing after every
        // digit stops at 256 and keeps long digit runs from overflowing.
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::uint32_t PolicyAddress::fromText(const std::string& text, ByteOrder order) {
    if (!IpUtils::checkFormatOfIP(text) || !octetsInRange(text)) {
        return UNPARSABLE;
    }
    return IpUtils::toIP(text, order);
}

std::string PolicyAddress::toText(std::uint32_t address, ByteOrder order) {
    return IpUtils::toString(address, order);
}

}  // namespace quilox
