#include "routing/NavInfo.h"

#include <System/IpUtils.h>

#include <arpa/inet.h>
#include <fmt/format.h>

namespace {

std::string dotted(uint32_t address) {
    return IpUtils::toString(address, ByteOrder::Network);
}

}  // namespace

std::string NavInfo::getString() const {
    return fmt::format("NavInfo NIP:{}:{} RIP:{}:{} VIP:{} UID:{} SVIP:{} PIP:{} ", dotted(NIP), ntohs(NIPPort),
                       dotted(RIP), ntohs(RIPPort), dotted(VIP), UID, dotted(SVIP), dotted(PIP));
}

std::string NavInfo::getNNR() const {
    return fmt::format("{}:{}:{}", dotted(NIP), ntohs(NIPPort), dotted(RIP));
}
