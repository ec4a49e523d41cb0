/*
 * Reads the receive limit from the configuration and falls back to the default for anything but a
 * plain decimal number in range.
 */
#include "Protocol/PraxReceiveLimit.h"

#include "Config/ConfigFile.h"

#include <string>

namespace quilox {

std::int32_t PraxReceiveLimit::fromConfig(const ConfigFile& config) {
    const std::string text = config.getStringValue(SECTION, KEY, "");
    // INT32_MAX has ten digits, so longer texts cannot be needed and the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 10) {
        return DEFAULT;
    }
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return DEFAULT;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < static_cast<unsigned long long>(MINIMUM) || value > static_cast<unsigned long long>(INT32_MAX)) {
        return DEFAULT;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace quilox
