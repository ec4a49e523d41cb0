#pragma once

#include "System/AddressV4.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Whether a TCP connection to an address can be opened within a time limit.
// The connection is closed again at once; nothing is sent.
// Addresses are read with `ip` in Network order and `port` as a host number.
class PortChecker
{
public:
    // (reachable, reason); the reason is empty when reachable.
    using Result = std::pair<bool, std::string>;

    static Result isOpen(const quilox::AddressV4& address, uint16_t timeoutMs);

    // One result per address, in list order. The time-out is applied per probe,
    // as its low 16 bits.
    static std::vector<Result> checkSequential(const std::vector<quilox::AddressV4>& addresses,
                                               int timeoutMs);
    // All probes at once, one thread each (run on the caller when no thread can be had).
    static std::vector<Result> checkParallel(const std::vector<quilox::AddressV4>& addresses,
                                             int timeoutMs);
};
