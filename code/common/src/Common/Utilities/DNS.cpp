/*
 * Formats a host record as text, showing "-" for an empty name.
 */
#include "Utilities/DNS.h"

namespace quilox {

std::string DNS::toString() const
{
    return "DNS IP: " + ip + ", DNS Name: " + (name.empty() ? std::string("-") : name) + " ";
}

} // namespace quilox
