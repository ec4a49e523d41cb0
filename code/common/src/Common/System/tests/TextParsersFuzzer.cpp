// Feeds arbitrary text to the parsers that read addresses, masks and times.
#include "System/AddressesV4Utility.h"
#include "System/IpUtils.h"
#include "System/TimeUtility.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// libFuzzer calls this for each input. Results are ignored, since only a crash or an escaping
// exception counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first two bytes choose the separators and also stay in the text, so the fuzzer can vary
    // both together.
    const char separator = size > 0 ? static_cast<char>(data[0]) : ',';
    const char portSeparator = size > 1 ? static_cast<char>(data[1]) : ':';

    quilox::AddressesV4Utility::parseToAddresses(text, 892, separator, portSeparator);
    IpUtils::checkFormatOfIP(text);
    IpUtils::toIP(text, ByteOrder::Host);
    IpUtils::hexIpToString(text);
    IpUtils::cidrToIpV4(text);
    // c_str() makes this parser stop at the first zero byte, unlike the others.
    IpUtils::subnetMaskToCidr(text.c_str());
    IpUtils::subnetHostCount(text);
    IpUtils::isIpValid(text);
    IpUtils::isIpSubnetValid(text, text);
    // invalid_argument is an accepted answer from this call alone.
    try
    {
        IpUtils::isPrivateIP(text);
    }
    catch (const std::invalid_argument&)
    {
    }
    quilox::TimeUtility::stringToSystemClockTimePoint(text, "%Y-%m-%d %H:%M:%S");
    return 0;
}
