// Built-in entries: the client's own links to the management servers and gateways.
#include "policies/PolicyAlgorithms.h"
#include "policies/PolicyLists.h"
#include "policies/PolicyLog.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace {

struct PredefinedRow {
    PolicyList list;
    bool bySource;  // "my" addresses on the source selector, else on the destination
    uint32_t protocol;
    bool portOnSource;
    uint16_t port;
    EAction action;
    uint32_t spi;
    const char* hash;
    bool nat;  // virtual-address word 0xFFFFFFFF, else 0
};

constexpr uint32_t kTcp = 6;
constexpr uint32_t kUdp = 17;

// Added in this order, each at the front of its list.
const PredefinedRow kPredefinedRows[] = {
    {PolicyList::HostInbound, false, kTcp, true, 892, ACTION_APPLY, 4, "sha1", true},
    {PolicyList::HostOutbound, false, kTcp, true, 892, ACTION_FORWARD, 0, "md5", true},
    {PolicyList::HostInbound, true, kTcp, false, 892, ACTION_FORWARD, 0, "md5", true},
    {PolicyList::HostOutbound, true, kTcp, false, 892, ACTION_APPLY, 4, "sha1", true},
    {PolicyList::HostInbound, true, kUdp, false, 893, ACTION_FORWARD, 0, "md5", false},
    {PolicyList::HostOutbound, true, kUdp, false, 893, ACTION_APPLY, 6, "sha1", true},
    {PolicyList::HostInbound, false, kUdp, true, 893, ACTION_APPLY, 5, "sha1", true},
    {PolicyList::HostOutbound, false, kUdp, true, 893, ACTION_FORWARD, 0, "md5", true},
    {PolicyList::HostInbound, true, kUdp, false, 896, ACTION_FORWARD, 0, "md5", false},
    {PolicyList::HostOutbound, true, kUdp, false, 896, ACTION_APPLY, 7, "sha1", true},
};

void copyKey(unsigned char* slot, const unsigned char* key, std::size_t length) {
    if (key != nullptr) {
        std::memcpy(slot, key, std::min<std::size_t>(length, PRAX_KEY_BYTES));
    }
}

}  // namespace

bool CPolicyLists::addPolicy(const BuiltInPolicy& policy) {
    auto entry = std::make_unique<CSPADEntry>();
    entry->type = policy.type;
    entry->srcAddr = policy.srcAddr;
    entry->srcMask = policy.srcMask;
    entry->dstAddr = policy.dstAddr;
    entry->dstMask = policy.dstMask;
    entry->protocol = policy.protocol;
    const uint32_t from = htons(policy.portFrom);
    const uint32_t to = htons(policy.portTo);
    if (policy.portOnSource) {
        entry->srcPortFrom = from;
        entry->srcPortTo = to;
    } else {
        entry->dstPortFrom = from;
        entry->dstPortTo = to;
    }
    entry->vipWord = policy.vipWord;
    entry->sa.spi = policy.spi;
    entry->action = policy.action;
    if (policy.outerDst != 0) {
        entry->outerSrc = entry->sa.ip.srcAddr = policy.outerSrc;
        entry->outerDst = entry->sa.ip.dstAddr = policy.outerDst;
    }
    const AddPolicyLogType logType = host_.addPolicyLogType();
    if (policy.action != ACTION_APPLY) {
        entry->printComplete(logType);
        place(std::move(entry), policy.list, policy.atEnd);
        return true;
    }
    entry->hashAlg = policyAlgorithmId(policy.hashName == nullptr ? "" : policy.hashName);
    entry->cipherAlg = policyAlgorithmId(policy.cipherName == nullptr ? "" : policy.cipherName);
    copyKey(entry->hashKey, policy.hashKey, policy.hashKeyLength);
    copyKey(entry->cipherKey, policy.cipherKey, policy.cipherKeyLength);
    if (policy.type == SPAD_GENERAL_OUTBOUND) {
        entry->sa.udp.srcPort = tunnelPort();
        entry->sa.udp.dstPort = policy.gatewayPort != 0 ? htons(policy.gatewayPort) : tunnelPort();
    }
    entry->printComplete(logType);
    return AddPolicy(std::move(entry), policy.list, false);
}

bool CPolicyLists::addGeneralPolicies(uint32_t type, bool bySource, uint32_t address, uint32_t mask,
                                      uint32_t protocol, bool portOnSource, uint16_t portFrom,
                                      uint16_t portTo, EAction action, uint32_t spi, PolicyList which,
                                      bool atEnd, bool nat, const char* hashName, uint32_t outerSrc,
                                      uint32_t outerDst, uint16_t gatewayPort,
                                      const PredefinedPolicyKeyBytes& key) {
    BuiltInPolicy policy;
    policy.type = type;
    (bySource ? policy.srcAddr : policy.dstAddr) = address;
    (bySource ? policy.srcMask : policy.dstMask) = mask;
    policy.protocol = protocol;
    policy.portOnSource = portOnSource;
    policy.portFrom = portFrom;
    policy.portTo = portTo;
    policy.vipWord = nat ? SPAD_NONE : 0;
    policy.spi = spi;
    policy.action = action;
    policy.list = which;
    policy.atEnd = atEnd;
    policy.hashName = hashName;
    policy.hashKey = key.data();
    policy.hashKeyLength = key.size();
    policy.cipherName = "zelk2fast";
    policy.cipherKey = key.data();
    policy.cipherKeyLength = key.size();
    policy.outerSrc = outerSrc;
    policy.outerDst = outerDst;
    policy.gatewayPort = gatewayPort;
    return addPolicy(policy);
}

namespace {

// Adds the rows of the table below `rows` whose bit in `added` is clear and sets the bits of
// those it added; true when every one of them is in.
bool addRows(CPolicyLists& lists, std::size_t rows, uint16_t gatewayPort, const PredefinedPolicyKeyBytes& key,
             uint32_t& added) {
    bool all = true;
    for (std::size_t i = 0; i < rows; ++i) {
        const uint32_t bit = 1u << i;
        if ((added & bit) != 0) {
            continue;
        }
        const PredefinedRow& row = kPredefinedRows[i];
        const uint32_t type = row.list == PolicyList::HostInbound ? SPAD_GENERAL_INBOUND : SPAD_GENERAL_OUTBOUND;
        if (lists.addGeneralPolicies(type, row.bySource, SPAD_ADDRESS_ME, 0xFFFFFFFFu, row.protocol,
                                     row.portOnSource, row.port, row.port, row.action, row.spi, row.list,
                                     false, row.nat, row.hash, 0, 0, gatewayPort, key)) {
            added |= bit;
        } else {
            all = false;
        }
    }
    return all;
}

}  // namespace

bool CPolicyLists::addPredefinedClientPolicies() {
    logPolicies(spdlog::level::info, "Loading client predefined policy list by system.");
    auto key = host_.predefinedPolicyKey();
    if (!key) {
        logPolicies(spdlog::level::err,
                    "Predefined policy key is not configured: the client predefined policies are not added");
        return false;
    }
    const bool all = addRows(*this, std::size(kPredefinedRows), 0, *key, predefinedClientRows_);
    OPENSSL_cleanse(key->data(), key->size());
    return all;
}

bool CPolicyLists::addPredefinedGatewaysPortsPolicies(const std::vector<uint16_t>& ports) {
    auto key = host_.predefinedPolicyKey();
    if (!key) {
        logPolicies(spdlog::level::err,
                    "Predefined policy key is not configured: the gateway predefined policies are not added");
        return false;
    }
    bool all = true;
    for (uint16_t port : ports) {
        uint32_t added = 0;
        all = addRows(*this, 4, port, *key, added) && all;
    }
    OPENSSL_cleanse(key->data(), key->size());
    return all;
}
