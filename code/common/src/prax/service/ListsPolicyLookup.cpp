#include "service/ListsPolicyLookup.h"

#include "packet/PacketFormat.h"
#include "policies/PolicyLists.h"
#include "service/CPRAX_Main.h"
#include "service/ScopeLock.h"

PacketPolicyLookup::Match ListsPolicyLookup::lookup(uint32_t source, uint32_t destination) const {
    if (service_ == nullptr) {
        return Match::None;
    }
    CPacketFormat packet;
    packet.linkType = ETH_TYPE_IPV4;
    packet.ip.versionIhl = 0x45;
    packet.ip.srcAddr = source;
    packet.ip.dstAddr = destination;
    const std::unique_ptr<ScopeLock> held = service_->lock();
    const CSPADEntry* entry = service_->policies().findISPAD(packet);
    if (entry == nullptr) {
        return Match::None;
    }
    if (entry->action == ACTION_FORWARD) {
        return Match::Forward;
    }
    return entry->action == ACTION_APPLY ? Match::Protected : Match::None;
}
