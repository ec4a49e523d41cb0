#include "policies/SpadEntry.h"

#include "policies/PolicyAlgorithms.h"

#include <CryptoLibrary.h>
#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>

namespace {

// Entries are made on the gRPC threads as well as the service thread.
std::atomic<uint32_t> gPolicySerial{0};

bool selectorMatches(uint32_t address, uint32_t base, uint32_t maskOrEnd, bool range,
                     const std::vector<uint32_t>& hostAddresses) {
    if (base != SPAD_ADDRESS_ME) {
        return InSubnet(address, base, maskOrEnd, range);
    }
    for (uint32_t host : hostAddresses) {
        if (InSubnet(address, host, maskOrEnd, range)) {
            return true;
        }
    }
    return false;
}

// Port bounds and packet ports are 16-bit network-order values; compared in host order.
bool portInRange(uint16_t port, uint32_t from, uint32_t to) {
    const uint16_t p = ntohs(port);
    return ntohs(static_cast<uint16_t>(from)) <= p && p <= ntohs(static_cast<uint16_t>(to));
}

}  // namespace

const char* GetActionName(EAction action) {
    switch (action) {
    case ACTION_REJECT:
        return "Reject ";
    case ACTION_APPLY:
        return "Apply  ";
    case ACTION_FORWARD:
        return "Forward";
    }
    return "Unknown";
}

uint32_t getNextPolSerialNumber() {
    return gPolicySerial.fetch_add(1, std::memory_order_relaxed);
}

void resetPolSerialNumber() {
    gPolicySerial.store(0, std::memory_order_relaxed);
}

CSPADEntry::CSPADEntry() : policyNumber(getNextPolSerialNumber()) {}

CSPADEntry::~CSPADEntry() {
    closeCryptoHandles();
    OPENSSL_cleanse(hashKey, sizeof hashKey);
    OPENSSL_cleanse(cipherKey, sizeof cipherKey);
}

void CSPADEntry::copyFrom(const CSPADEntry& other) {
    if (this == &other) {
        return;
    }
    closeCryptoHandles();
    const uint32_t number = policyNumber;
    std::copy(std::begin(other.hashKey), std::end(other.hashKey), hashKey);
    std::copy(std::begin(other.cipherKey), std::end(other.cipherKey), cipherKey);
    userId = other.userId;
    type = other.type;
    srcAddr = other.srcAddr;
    srcMask = other.srcMask;
    dstAddr = other.dstAddr;
    dstMask = other.dstMask;
    protocol = other.protocol;
    srcPortFrom = other.srcPortFrom;
    dstPortFrom = other.dstPortFrom;
    srcPortTo = other.srcPortTo;
    dstPortTo = other.dstPortTo;
    action = other.action;
    hashAlg = other.hashAlg;
    cipherAlg = other.cipherAlg;
    sa = other.sa;
    sa.cipherHandles = nullptr;
    sa.hashHandles = nullptr;
    outerSrc = other.outerSrc;
    outerDst = other.outerDst;
    replayWindow = other.replayWindow;
    natAddr = other.natAddr;
    vipWord = other.vipWord;
    policyNumber = number;
    policyId = other.policyId;
    compression = other.compression;
    srcRange = other.srcRange;
    dstRange = other.dstRange;
}

int32_t CSPADEntry::initAssociation(bool decrypt, uint32_t workers) {
    closeCryptoHandles();
    const std::string hash = policyAlgorithmName(hashAlg);
    const std::string cipher = policyAlgorithmName(cipherAlg);
    handleSlots_ = workers == 0 ? 1 : workers;
    const char* cipherName = cipherAlg == 0 ? nullptr : cipher.c_str();
    return decrypt ? InitDSAD(&sa, cipherName, cipherKey, hash.c_str(), hashKey, workers)
                   : InitESAD(&sa, cipherName, cipherKey, hash.c_str(), hashKey, workers);
}

void CSPADEntry::closeCryptoHandles() {
    for (uint32_t i = 0; i < handleSlots_; ++i) {
        if (sa.hashHandles != nullptr && sa.hashHandles[i] != nullptr) {
            CryptoClose(sa.hashHandles[i]);
        }
        if (sa.cipherHandles != nullptr && sa.cipherHandles[i] != nullptr) {
            CryptoClose(sa.cipherHandles[i]);
        }
    }
    std::free(sa.hashHandles);
    std::free(sa.cipherHandles);
    sa.hashHandles = nullptr;
    sa.cipherHandles = nullptr;
    handleSlots_ = 0;
}

bool CSPADEntry::match(std::string* traffic, const CPacketFormat& packet, uint32_t outerSource,
                       const std::vector<uint32_t>& hostAddresses) const {
    const CPacketIpv4& ip = packet.ip;
    if (!selectorMatches(ip.srcAddr, srcAddr, srcMask, srcRange == 1, hostAddresses) ||
        !selectorMatches(ip.dstAddr, dstAddr, dstMask, dstRange == 1, hostAddresses)) {
        return false;
    }
    if (protocol != 0 && protocol != ip.protocol) {
        return false;
    }
    if (outerSource != 0 && isInboundSpadType(type) && natAddr != 0) {
        const uint32_t expected = natAddr == SPAD_NONE ? ip.srcAddr : natAddr;
        if (outerSource != expected) {
            return false;
        }
    }
    if (userId != 0 && ip.userId != 0 && userId != ip.userId) {
        return false;
    }
    if (ip.protocol == 1 || ip.protocol == 6 || ip.protocol == 17) {
        // A non-first fragment carries no ports, so an entry that names ports never takes it.
        const bool laterFragment = (ntohs(ip.fragment) & 0x1FFF) != 0;
        if (laterFragment && (srcPortFrom != 0 || dstPortFrom != 0)) {
            return false;
        }
        if (srcPortFrom != 0 && !portInRange(ip.srcPort, srcPortFrom, srcPortTo)) {
            return false;
        }
        if (dstPortFrom != 0 && !portInRange(ip.dstPort, dstPortFrom, dstPortTo)) {
            return false;
        }
    }
    if (traffic != nullptr) {
        Print(*traffic, false, true);
    }
    return true;
}

void CSPADEntry::Print(std::string& traffic, bool hit, bool withUserId) const {
    traffic += " PID-";
    traffic += std::to_string(policyId);
    traffic += " PNO-";
    traffic += std::to_string(policyNumber);
    if (withUserId) {
        traffic += " UID:";
        traffic += std::to_string(userId);
    }
    traffic += hit ? " H" : " M";
}
