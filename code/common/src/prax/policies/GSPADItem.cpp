#include "policies/GSPADItem.h"

#include <arpa/inet.h>

namespace {

void toNetwork(uint32_t& value) {
    value = htonl(value);
}

void portToNetwork(uint32_t& port) {
    port = htons(static_cast<uint16_t>(port));
}

}  // namespace

void ConvertGSPADItem(GSPADItem& item) {
    toNetwork(item.srcAddr);
    toNetwork(item.srcMask);
    toNetwork(item.dstAddr);
    toNetwork(item.dstMask);
    toNetwork(item.outerSrcAddr);
    toNetwork(item.outerDstAddr);
    toNetwork(item.expectedPeer);
    toNetwork(item.virtualAddr);
    portToNetwork(item.srcPortFrom);
    portToNetwork(item.srcPortTo);
    portToNetwork(item.dstPortFrom);
    portToNetwork(item.dstPortTo);
}
