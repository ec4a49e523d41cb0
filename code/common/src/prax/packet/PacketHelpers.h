// Address rewriting, MSS clamping and small helpers of the packet path.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct _ETH_REQUEST;

// Write the address (network order) and repair the checksums: the IP header always; for a
// first fragment the TCP checksum, or the UDP checksum set to 0 (none).
void SetPacketSrcAddr(_ETH_REQUEST* request, uint32_t address);
void SetPacketDstAddr(_ETH_REQUEST* request, uint32_t address);

// For a TCP SYN carrying an MSS option above `mss` (network order): lowers the option to
// `mss` and repairs the TCP checksum. Every other packet is left as it is.
void SetPacketMss(_ETH_REQUEST* request, uint16_t mss);

// Without range: (address ^ base) & maskOrEnd is 0. With range: address lies between base and
// maskOrEnd inclusive, compared in host order. All values in network order.
bool InSubnet(uint32_t address, uint32_t base, uint32_t maskOrEnd, bool range);

uint32_t Myntohl(uint32_t value);

// Two lower-case hexadecimal digits a byte and a NUL; `out` holds 2 * count + 1 bytes.
void BuffToHexStr(char* out, const uint8_t* bytes, std::size_t count);

// At most n characters of text (up to its NUL).
std::string getString(const char* text, std::size_t n);

namespace qcl {
template <typename T>
bool contains(const std::vector<T>& values, const T& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}
}  // namespace qcl
