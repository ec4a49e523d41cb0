// The text that describes an entry in the policies log.
#include "policies/SpadEntry.h"

#include "policies/PolicyAlgorithms.h"
#include "policies/PolicyLog.h"

#include <System/IpUtils.h>
#include <arpa/inet.h>
#include <fmt/format.h>

namespace {

std::string dotted(uint32_t networkOrder) {
    return IpUtils::toString(networkOrder, ByteOrder::Network);
}

// The port fields are 32 bits wide but hold a network-order port in their low 16 bits, so the
// value is narrowed before ntohs swaps it.
uint16_t hostPort(uint32_t networkOrderPort) {
    return ntohs(static_cast<uint16_t>(networkOrderPort));
}

// Each tag brings its own leading space, so a type without a tag adds nothing, not even a gap.
const char* typeTag(uint32_t type) {
    switch (type) {
    case SPAD_GENERAL_INBOUND:
        return " GI";
    case SPAD_SOURCE_INBOUND:
        return " SI";
    case SPAD_GENERAL_OUTBOUND:
        return " GO";
    case SPAD_SOURCE_OUTBOUND:
        return " SO";
    case SPAD_DESTINATION_INBOUND:
        return " DI";
    case SPAD_DESTINATION_OUTBOUND:
        return " DO";
    default:
        return "";
    }
}

void appendSelector(std::string& text, char side, uint32_t address, uint32_t mask) {
    if (mask == 0) {
        text += fmt::format(" {}A:ANY", side);
        return;
    }
    if (address == SPAD_ADDRESS_ME) {
        text += fmt::format(" {}A:ME", side);
    } else {
        text += fmt::format(" {}A:{:<15}", side, dotted(address));
    }
    if (mask != 0xFFFFFFFFu) {
        text += fmt::format(" {}M:{:<15}", side, dotted(mask));
    }
}

std::string endpoint(uint32_t address, uint16_t networkOrderPort) {
    return fmt::format("{:<20}", dotted(address) + ":" + std::to_string(ntohs(networkOrderPort)));
}

// An id without a name is printed as its number, so an entry with an unknown algorithm can still
// be told from one with none.
std::string algorithmName(uint32_t id) {
    if (id == 0) {
        return "none";
    }
    const std::string name = policyAlgorithmName(id);
    return name.empty() ? std::to_string(id) : name;
}

void appendAddressWord(std::string& text, uint32_t word, const char* zero, const char* none,
                       const char* label) {
    if (word == 0) {
        text += zero;
    } else if (word == SPAD_NONE) {
        text += none;
    } else {
        text += fmt::format(" {}:{:<15}", label, dotted(word));
    }
}

}  // namespace

// Builds the line from left to right and stops early where the rest would mean nothing. Algorithms
// are named, but the key bytes are not part of the text.
std::string CSPADEntry::toString(AddPolicyLogType logType) const {
    std::string text = fmt::format("AddPol  PNO-{} PID-{} UID:{:<5}", policyNumber, policyId, userId);
    if (logType == AddPolicyLogType::Full) {
        text += typeTag(type);
    }
    appendSelector(text, 'S', srcAddr, srcMask);
    appendSelector(text, 'D', dstAddr, dstMask);
    text += fmt::format(" {:<3}", protocol);
    text += fmt::format(" [{:<5}-{:<5}]", hostPort(srcPortFrom), hostPort(srcPortTo));
    text += fmt::format(" [{:<5}-{:<5}]", hostPort(dstPortFrom), hostPort(dstPortTo));
    text += " ";
    text += GetActionName(action);
    // A rejecting entry has no tunnel details worth printing, so it ends here even in the Full
    // form.
    if (logType == AddPolicyLogType::Minimum || action == ACTION_REJECT) {
        return text;
    }
    if (action == ACTION_APPLY) {
        text += fmt::format(" SPI:{:<9}", sa.spi);
        if (isOutboundSpadType(type)) {
            text += " OIP:" + endpoint(sa.ip.srcAddr, sa.udp.srcPort) + " " +
                    endpoint(sa.ip.dstAddr, sa.udp.dstPort);
        }
        text += " " + algorithmName(hashAlg) + " " + algorithmName(cipherAlg);
    }
    text += compression == 1 ? " C" : " NC";
    text += srcRange == 1 ? " RangeIP" : " Subnet";
    text += dstRange == 1 ? " RangeIP" : " Subnet";
    if (isInboundSpadType(type) && action == ACTION_APPLY) {
        appendAddressWord(text, natAddr, " AnyNat", " NoNat", "NAT");
    }
    // Unlike the NAT word, the virtual address is printed for forwarding entries too, not just for
    // ACTION_APPLY.
    if (isOutboundSpadType(type)) {
        appendAddressWord(text, vipWord, " VipAuto", " NoVIP", "VIP");
    }
    return text;
}

void CSPADEntry::printComplete(AddPolicyLogType logType) const {
    if (logType == AddPolicyLogType::Off) {
        return;
    }
    // The text is built only once a logger is there to take it.
    if (auto logger = policiesLogger()) {
        logger->info(toString(logType));
    }
}
