#include "policies/PolicyLists.h"

#include "policies/PolicyAlgorithms.h"
#include "policies/PolicyLog.h"

#include <System/IpUtils.h>
#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>

namespace {

uint32_t mapKey(const CSPADEntry& entry) {
    return (entry.type & 4u) != 0 ? entry.dstAddr : entry.srcAddr;
}

}  // namespace

CPolicyLists::CPolicyLists(IPolicyHost& host) : host_(host) {}

CPolicyLists::~CPolicyLists() {
    clear();
}

SpadList& CPolicyLists::mutableList(PolicyList which) {
    switch (which) {
    case PolicyList::HostInbound:
        return hostInbound_;
    case PolicyList::HostOutbound:
        return hostOutbound_;
    case PolicyList::GeneralInbound:
        return generalInbound_;
    case PolicyList::GeneralOutbound:
        break;
    }
    return generalOutbound_;
}

const SpadList& CPolicyLists::list(PolicyList which) const {
    return const_cast<CPolicyLists*>(this)->mutableList(which);
}

CPolicyLists::AddressMap* CPolicyLists::mapOf(uint32_t type) {
    switch (type) {
    case SPAD_SOURCE_INBOUND:
        return &sourceInbound_;
    case SPAD_SOURCE_OUTBOUND:
        return &sourceOutbound_;
    case SPAD_DESTINATION_INBOUND:
        return &destinationInbound_;
    case SPAD_DESTINATION_OUTBOUND:
        return &destinationOutbound_;
    default:
        return nullptr;
    }
}

const CPolicyLists::AddressMap* CPolicyLists::mapOf(uint32_t type) const {
    return const_cast<CPolicyLists*>(this)->mapOf(type);
}

std::size_t CPolicyLists::mapSize(uint32_t type) const {
    const AddressMap* map = mapOf(type);
    return map == nullptr ? 0 : map->size();
}

uint32_t CPolicyLists::firstHostAddress() const {
    const auto& addresses = host_.hostAddresses();
    return addresses.empty() ? 0 : addresses.front();
}

CSPADEntry* CPolicyLists::firstMatchIn(uint32_t type, uint32_t address, const CPacketFormat& packet,
                                       std::string* traffic) const {
    const AddressMap& map = *mapOf(type);
    if (map.empty()) {
        return nullptr;
    }
    const auto found = map.find(address);
    return found == map.end() ? nullptr : found->second.firstMatch(packet, host_.hostAddresses(), traffic);
}

CSPADEntry* CPolicyLists::lookup(const SpadList& hostList, uint32_t destinationType, uint32_t sourceType,
                                 const SpadList& generalList, const CPacketFormat& packet,
                                 std::string* traffic) const {
    const auto& hosts = host_.hostAddresses();
    CSPADEntry* entry = hostList.firstMatch(packet, hosts, traffic);
    if (entry == nullptr) {
        entry = firstMatchIn(destinationType, packet.ip.dstAddr, packet, traffic);
    }
    if (entry == nullptr) {
        entry = firstMatchIn(sourceType, packet.ip.srcAddr, packet, traffic);
    }
    return entry != nullptr ? entry : generalList.firstMatch(packet, hosts, traffic);
}

CSPADEntry* CPolicyLists::findOSPAD(const CPacketFormat& packet, std::string* traffic) const {
    return lookup(hostOutbound_, SPAD_DESTINATION_OUTBOUND, SPAD_SOURCE_OUTBOUND, generalOutbound_, packet, traffic);
}

CSPADEntry* CPolicyLists::findISPAD(const CPacketFormat& packet, std::string* traffic) const {
    return lookup(hostInbound_, SPAD_DESTINATION_INBOUND, SPAD_SOURCE_INBOUND, generalInbound_, packet, traffic);
}

CSPADEntry* CPolicyLists::findSPI(uint32_t spi) const {
    const auto found = spiBank_.find(spi);
    return found == spiBank_.end() ? nullptr : found->second;
}

const SpadList* CPolicyLists::findIpSpad(uint32_t type, uint32_t address) const {
    const AddressMap* map = mapOf(type);
    if (map == nullptr) {
        return nullptr;
    }
    const auto found = map->find(address);
    return found == map->end() ? nullptr : &found->second;
}

bool CPolicyLists::AddToSPIBank(CSPADEntry* entry) {
    if (entry == nullptr || entry->sa.spi == 0) {
        return false;
    }
    return spiBank_.emplace(entry->sa.spi, entry).second;
}

void CPolicyLists::unregisterSPI(uint32_t spi, const CSPADEntry* owner) {
    const auto found = spiBank_.find(spi);
    if (found != spiBank_.end() && found->second == owner) {
        spiBank_.erase(found);
    }
}

bool CPolicyLists::AddPolicy(std::unique_ptr<CSPADEntry> entry, PolicyList which, bool atEnd) {
    if (!entry) {
        logPolicies(spdlog::level::err, "SPADEntry == NULL ");
        return false;
    }
    if (entry->action == ACTION_APPLY && !policyAlgorithmsSupported(entry->hashAlg, entry->cipherAlg)) {
        logPolicies(spdlog::level::err, "Algorithm not supported. Policy is not added ");
        return false;
    }
    if (!isKnownSpadType(entry->type)) {
        logPolicies(spdlog::level::err, fmt::format("Policy type {} is not known. Policy is not added ", entry->type));
        return false;
    }
    host_.countStateChange();
    try {
        return AddPolicyEx(std::move(entry), which, atEnd);
    } catch (const std::exception&) {
        logPolicies(spdlog::level::err, "##Exception in AddUserPolicy");
        return false;
    }
}

bool CPolicyLists::AddPolicyEx(std::unique_ptr<CSPADEntry> entry, PolicyList which, bool atEnd) {
    const uint32_t workers = host_.workerCount();
    if (isInboundSpadType(entry->type)) {
        AddToSPIBank(entry.get());
        if (entry->action == ACTION_APPLY && entry->initAssociation(true, workers) != CRYPTO_SUCCESS) {
            logPolicies(spdlog::level::err, " Bad param in InitDSAD");
            unregisterSPI(entry->sa.spi, entry.get());
            return false;
        }
    } else if (entry->action == ACTION_APPLY && entry->initAssociation(false, workers) != CRYPTO_SUCCESS) {
        logPolicies(spdlog::level::err, " Bad param in InitESAD");
        return false;
    }
    if (isMappedSpadType(entry->type)) {
        RegisterIP_ID(std::move(entry));
    } else {
        place(std::move(entry), which, atEnd);
    }
    return true;
}

void CPolicyLists::place(std::unique_ptr<CSPADEntry> entry, PolicyList which, bool atEnd) {
    SpadList& entries = mutableList(which);
    if (atEnd) {
        entries.push_back(std::move(entry));
    } else {
        entries.push_front(std::move(entry));
    }
}

void CPolicyLists::papulateFromMe(std::unique_ptr<CSPADEntry> entry, bool first, PolicyList list1,
                                  PolicyList list2) {
    place(std::move(entry), first ? list1 : list2, true);
}

void CPolicyLists::insertIpSpad(uint32_t type, uint32_t address, SpadList entries) {
    mapOf(type)->emplace(address, std::move(entries));
}

void CPolicyLists::eraseIpEmptySpadList(uint32_t type, uint32_t address) {
    AddressMap* map = mapOf(type);
    const auto found = map == nullptr ? AddressMap::iterator() : map->find(address);
    if (map != nullptr && found != map->end() && found->second.empty()) {
        map->erase(found);
    }
}

void CPolicyLists::RegisterIP_ID(std::unique_ptr<CSPADEntry> entry) {
    AddressMap& map = *mapOf(entry->type);
    const uint32_t type = entry->type;
    const uint32_t key = mapKey(*entry);
    peers_.record(entry->userId, type, key);
    const auto found = map.find(key);
    if (found != map.end()) {
        found->second.push_back(std::move(entry));
        return;
    }
    const bool probe = isOutboundSpadType(type) && entry->action == ACTION_APPLY;
    const uint32_t outerDestination = entry->sa.ip.dstAddr;
    SpadList entries;
    entries.push_back(std::move(entry));
    insertIpSpad(type, key, std::move(entries));
    if (probe) {
        host_.routeRequest(outerDestination);
    }
}

void CPolicyLists::destroyEntry(std::unique_ptr<CSPADEntry> entry) {
    if (!entry) {
        return;
    }
    unregisterSPI(entry->sa.spi, entry.get());
    entry->closeCryptoHandles();
    logPolicies(spdlog::level::info, fmt::format("DelPol[{}] PID-{} PNO-{}", entry->userId,
                                                 entry->policyId, entry->policyNumber));
}

void CPolicyLists::destroyEntries(SpadList::Entries entries) {
    for (auto& entry : entries) {
        destroyEntry(std::move(entry));
    }
}

void CPolicyLists::clearSpadList(SpadList& entries) {
    destroyEntries(entries.takeAll());
}

void CPolicyLists::removePeerFromSpadList(uint32_t type, uint32_t address, uint32_t userId) {
    AddressMap* map = mapOf(type);
    const auto found = map == nullptr ? AddressMap::iterator() : map->find(address);
    if (map == nullptr || found == map->end()) {
        return;
    }
    destroyEntries(found->second.takeIf([userId](const CSPADEntry& entry) { return entry.userId == userId; }));
    eraseIpEmptySpadList(type, address);
}

void CPolicyLists::removePeerFromSpadLists(const PeerIDMap::Records& records, uint32_t userId) {
    for (const PeerIDMap::Record& record : records) {
        removePeerFromSpadList(record.first, record.second, userId);
    }
}

std::vector<uint32_t> CPolicyLists::userAddresses(uint32_t userId) const {
    std::vector<uint32_t> addresses;
    if (const PeerIDMap::Records* records = peers_.find(userId)) {
        for (const PeerIDMap::Record& record : *records) {
            if (std::find(addresses.begin(), addresses.end(), record.second) == addresses.end()) {
                addresses.push_back(record.second);
            }
        }
    }
    return addresses;
}

void CPolicyLists::DeleteUserConfiguration(uint32_t userId, uint32_t address, uint32_t secondAddress,
                                           bool release) {
    if (userId != 0) {
        host_.countStateChange();
        if (const PeerIDMap::Records* records = peers_.find(userId)) {
            removePeerFromSpadLists(*records, userId);
            peers_.erase(userId);
        } else {
            logPolicies(spdlog::level::err, fmt::format("Policy for UID: {} not found to delete.", userId));
        }
    }
    host_.releaseUserAddresses(release, secondAddress, address);
}

void CPolicyLists::clear() {
    peers_.clear([this](uint32_t userId, const PeerIDMap::Records& records) {
        removePeerFromSpadLists(records, userId);
    });
    clearSpadList(hostInbound_);
    clearSpadList(hostOutbound_);
    clearSpadList(generalInbound_);
    clearSpadList(generalOutbound_);
    for (AddressMap* map : {&sourceInbound_, &sourceOutbound_, &destinationInbound_, &destinationOutbound_}) {
        for (auto& [key, entries] : *map) {
            clearSpadList(entries);
        }
        map->clear();
    }
    spiBank_.clear();
    predefinedClientRows_ = 0;
}

void CPolicyLists::resetSequenceNumberOfGatewayPolicies(uint32_t address, uint16_t port) {
    logPolicies(spdlog::level::info,
                fmt::format("Resetting gateway {}:{} policies sequence number.", IpUtils::toString(address, ByteOrder::Network), port));
    for (auto& [key, entries] : destinationInbound_) {
        for (auto& entry : entries) {
            if (entry->sa.ip.srcAddr == address && ntohs(entry->sa.udp.srcPort) == port) {
                __atomic_store_n(&entry->sa.sequence, 0u, __ATOMIC_RELAXED);
                entry->replayWindow = 0;
            }
        }
    }
}
