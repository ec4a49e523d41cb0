// What the service's inbound entries say about a packet the workers never see (over 1,500
// bytes): forward, protected (an apply entry) or none. Looked up under the service lock,
// since it runs on the capture thread.
#pragma once

#include "service/capture/PacketPolicyLookup.h"

class CPRAX_Main;

class ListsPolicyLookup final : public PacketPolicyLookup {
public:
    // Until a service is attached nothing matches.
    void attach(CPRAX_Main* service) { service_ = service; }
    Match lookup(uint32_t source, uint32_t destination) const override;

private:
    CPRAX_Main* service_ = nullptr;
};
