// Entries made from policy items.
#include "policies/PolicyAlgorithms.h"
#include "policies/PolicyLists.h"
#include "policies/PolicyLog.h"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

void selectorFromMode(uint8_t mode, uint32_t address, uint32_t mask, uint32_t& outAddress,
                      uint32_t& outMask) {
    if (mode == 0) {
        outAddress = SPAD_ADDRESS_ME;
        outMask = 0xFFFFFFFFu;
    } else if (mode == 1) {
        outAddress = 0;
        outMask = 0;
    } else {
        outAddress = address;
        outMask = mask;
    }
}

uint32_t outerFromMode(uint8_t mode, uint32_t address) {
    return mode == 1 ? address : mode == 0 ? SPAD_ADDRESS_ME : 0;
}

// The library's id of an id as the item gives it, through its registered name.
uint32_t libraryId(uint32_t id) {
    return policyAlgorithmId(policyAlgorithmName(id));
}

}  // namespace

bool CPolicyLists::FillSPADEntryWithAGSPADItem(CSPADEntry& entry, GSPADItem item) {
    ConvertGSPADItem(item);
    if (item.direction > 2) {
        logPolicies(spdlog::level::err, fmt::format("Policy item direction {} is not known. Policy is not added ",
                                                    item.direction));
        return false;
    }
    entry.userId = 0;
    entry.policyId = 0;
    entry.type = item.direction == 0 ? SPAD_GENERAL_INBOUND : SPAD_GENERAL_OUTBOUND;
    selectorFromMode(item.srcMode, item.srcAddr, item.srcMask, entry.srcAddr, entry.srcMask);
    selectorFromMode(item.dstMode, item.dstAddr, item.dstMask, entry.dstAddr, entry.dstMask);
    entry.protocol = item.protocol & 0xFFu;
    if (entry.protocol == 6 || entry.protocol == 17) {
        entry.srcPortFrom = item.srcPortFrom;
        entry.srcPortTo = item.srcPortTo;
        entry.dstPortFrom = item.dstPortFrom;
        entry.dstPortTo = item.dstPortTo;
    }
    if (item.algorithm == 0) {
        entry.action = ACTION_FORWARD;
    } else if (item.algorithm == 0xFFFFFFFFu) {
        entry.action = ACTION_REJECT;
    } else {
        entry.action = ACTION_APPLY;
        entry.hashAlg = libraryId(item.algorithm >> 16);
        entry.cipherAlg = libraryId(item.algorithm & 0xFFFFu);
        std::copy(std::begin(item.hashKey), std::end(item.hashKey), entry.hashKey);
        std::copy(std::begin(item.cipherKey), std::end(item.cipherKey), entry.cipherKey);
    }
    // The key copies in the item go with it.
    OPENSSL_cleanse(item.hashKey, sizeof item.hashKey);
    OPENSSL_cleanse(item.cipherKey, sizeof item.cipherKey);
    if (entry.action == ACTION_APPLY) {
        if (!policyAlgorithmsSupported(entry.hashAlg, entry.cipherAlg) ||
            ((item.algorithm & 0xFFFFu) != 0 && entry.cipherAlg == 0)) {
            logPolicies(spdlog::level::err, "Algorithm not supported. Policy is not added ");
            return false;
        }
        const bool outbound = item.direction != 0;
        entry.outerSrc = outbound ? outerFromMode(item.outerSrcMode, item.outerSrcAddr) : 0;
        entry.outerDst = outbound ? outerFromMode(item.outerDstMode, item.outerDstAddr) : 0;
        entry.sa.ip.srcAddr = entry.outerSrc;
        entry.sa.ip.dstAddr = entry.outerDst;
        entry.sa.udp.srcPort = tunnelPort();
        entry.sa.udp.dstPort = tunnelPort();
        entry.natAddr = SPAD_NONE;
        entry.sa.spi = item.spi;
        if (outbound) {
            if (entry.initAssociation(false, host_.workerCount()) != CRYPTO_SUCCESS) {
                logPolicies(spdlog::level::err, " Bad param in InitESAD");
                return false;
            }
        } else {
            if (entry.initAssociation(true, host_.workerCount()) != CRYPTO_SUCCESS) {
                logPolicies(spdlog::level::err, " Bad param in InitDSAD");
                return false;
            }
            entry.natAddr = item.expectedPeer;
            AddToSPIBank(&entry);
        }
    }
    entry.vipWord = SPAD_NONE;
    if (item.direction == 1 && entry.action == ACTION_FORWARD) {
        if (item.srcMode == 2 && item.srcMask == 0xFFFFFFFFu) {
            entry.vipWord = item.virtualAddr;
        } else {
            entry.vipWord = item.virtualAddr != 0 ? SPAD_NONE : 0;
        }
    }
    entry.compression = item.compression;
    entry.srcRange = item.srcRange;
    entry.dstRange = item.dstRange;
    return true;
}

bool CPolicyLists::MakeMirror(const CSPADEntry& from, CSPADEntry& mirror) {
    mirror.copyFrom(from);
    std::swap(mirror.srcAddr, mirror.dstAddr);
    std::swap(mirror.srcMask, mirror.dstMask);
    std::swap(mirror.srcRange, mirror.dstRange);
    std::swap(mirror.srcPortFrom, mirror.dstPortFrom);
    std::swap(mirror.srcPortTo, mirror.dstPortTo);
    mirror.type = SPAD_GENERAL_INBOUND;
    if (mirror.action != ACTION_APPLY) {
        return true;
    }
    if (mirror.initAssociation(true, host_.workerCount()) != CRYPTO_SUCCESS) {
        logPolicies(spdlog::level::err, " Bad param in InitDSAD");
        return false;
    }
    std::swap(mirror.sa.ip.srcAddr, mirror.sa.ip.dstAddr);
    std::swap(mirror.sa.udp.srcPort, mirror.sa.udp.dstPort);
    std::swap(mirror.outerSrc, mirror.outerDst);
    AddToSPIBank(&mirror);
    return true;
}

void CPolicyLists::InsertGPol(const std::vector<GSPADItem>& items, bool inOrder) {
    const AddPolicyLogType logType = host_.addPolicyLogType();
    const std::size_t count = items.size();
    for (std::size_t i = 0; i < count; ++i) {
        const GSPADItem& item = items[inOrder ? i : count - 1 - i];
        auto entry = std::make_unique<CSPADEntry>();
        if (!FillSPADEntryWithAGSPADItem(*entry, item)) {
            continue;
        }
        entry->printComplete(logType);
        const uint32_t direction = item.direction;
        if (direction == 0) {
            place(std::move(entry), PolicyList::GeneralInbound, inOrder);
            continue;
        }
        std::unique_ptr<CSPADEntry> mirror;
        if (direction == 2) {
            mirror = std::make_unique<CSPADEntry>();
            if (!MakeMirror(*entry, *mirror)) {
                // The outbound half stays; the remaining items are not read.
                place(std::move(entry), PolicyList::GeneralOutbound, inOrder);
                return;
            }
        }
        place(std::move(entry), PolicyList::GeneralOutbound, inOrder);
        if (mirror) {
            mirror->printComplete(logType);
            place(std::move(mirror), PolicyList::GeneralInbound, inOrder);
        }
    }
}
