// What a worker does with one packet: the packet path answers with a verdict and may rewrite
// the request in place (frame length included).
#pragma once

#include "service/statistics/StatusLine.h"

#include <cstddef>

struct _ETH_REQUEST;

enum class PacketVerdict { Accept, Drop };

class PacketProcessor {
public:
    virtual ~PacketProcessor() = default;
    // Called by worker `worker` holding that worker's mutex.
    virtual PacketVerdict process(_ETH_REQUEST* request, std::size_t worker) = 0;
    // The packet path's own figures of the status line.
    virtual void fillStatus(StatusFigures&) const {}
};

// Until the packet path is in place every packet leaves unchanged.
class AcceptAllPackets final : public PacketProcessor {
public:
    PacketVerdict process(_ETH_REQUEST*, std::size_t) override { return PacketVerdict::Accept; }
};
