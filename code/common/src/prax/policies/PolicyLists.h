// The tunnel service's policy entries: four ordered lists, four per-address maps, the SPI
// bank of receiving entries and the peer map that groups each user's entries.
//
// Changes run under the service lock of the owner (no packet in flight); lookups run on the
// workers, never beside a change.
#pragma once

#include "policies/GSPADItem.h"
#include "policies/PeerIDMap.h"
#include "policies/PolicyHost.h"
#include "policies/SpadEntry.h"
#include "policies/SpadList.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

enum class PolicyList {
    HostInbound,
    HostOutbound,
    GeneralInbound,
    GeneralOutbound,
};

// One built-in entry.
struct BuiltInPolicy {
    uint32_t type = SPAD_GENERAL_INBOUND;
    uint32_t srcAddr = 0;
    uint32_t srcMask = 0;
    uint32_t dstAddr = 0;
    uint32_t dstMask = 0;
    uint32_t protocol = 0;
    bool portOnSource = false;  // the range is on the source port, else the destination port
    uint16_t portFrom = 0;      // host order
    uint16_t portTo = 0;
    uint32_t vipWord = 0;
    uint32_t spi = 0;
    EAction action = ACTION_REJECT;
    PolicyList list = PolicyList::HostInbound;
    bool atEnd = false;
    const char* hashName = "md5";
    const unsigned char* hashKey = nullptr;
    std::size_t hashKeyLength = 0;
    const char* cipherName = nullptr;
    const unsigned char* cipherKey = nullptr;
    std::size_t cipherKeyLength = 0;
    uint32_t outerSrc = 0;  // network order; used only with an outer destination
    uint32_t outerDst = 0;
    uint16_t gatewayPort = 0;  // host order; 0: the tunnel port
};

class CPolicyLists {
public:
    explicit CPolicyLists(IPolicyHost& host);
    ~CPolicyLists();
    CPolicyLists(const CPolicyLists&) = delete;
    CPolicyLists& operator=(const CPolicyLists&) = delete;

    const SpadList& list(PolicyList which) const;

    // First entry whose match accepts the packet: host list, destination map, source map,
    // general list. The entry's identifiers go to `traffic` when given.
    CSPADEntry* findOSPAD(const CPacketFormat& packet, std::string* traffic = nullptr) const;
    CSPADEntry* findISPAD(const CPacketFormat& packet, std::string* traffic = nullptr) const;
    CSPADEntry* findSPI(uint32_t spi) const;

    // Takes the entry: sets its association up and files it by type. False when refused.
    bool AddPolicy(std::unique_ptr<CSPADEntry> entry, PolicyList which, bool atEnd);
    // The first entry keeps an SPI; SPI 0 is never registered.
    bool AddToSPIBank(CSPADEntry* entry);
    // Erases the SPI only while it maps to `owner`.
    void unregisterSPI(uint32_t spi, const CSPADEntry* owner);
    const SpadList* findIpSpad(uint32_t type, uint32_t address) const;

    // Entries from items, taken first to last with `inOrder` (placed at the lists' ends),
    // else last to first (placed at their fronts).
    void InsertGPol(const std::vector<GSPADItem>& items, bool inOrder);
    bool FillSPADEntryWithAGSPADItem(CSPADEntry& entry, GSPADItem item);
    bool MakeMirror(const CSPADEntry& from, CSPADEntry& mirror);

    bool addPolicy(const BuiltInPolicy& policy);
    bool addGeneralPolicies(uint32_t type, bool bySource, uint32_t address, uint32_t mask,
                            uint32_t protocol, bool portOnSource, uint16_t portFrom, uint16_t portTo,
                            EAction action, uint32_t spi, PolicyList which, bool atEnd, bool nat,
                            const char* hashName, uint32_t outerSrc, uint32_t outerDst,
                            uint16_t gatewayPort, const PredefinedPolicyKeyBytes& key);
    // The built-in entries of the client's own links; false (and logged) without the key or
    // when one was refused. Entries added since the last clear are not added again, so a
    // later call adds only what is missing.
    bool addPredefinedClientPolicies();
    // Entries 1 to 4 of the built-in table again for each gateway port (host order).
    bool addPredefinedGatewaysPortsPolicies(const std::vector<uint16_t>& ports);

    // The host and general policy files of the path table.
    void ReadGHSPAD();
    // Policy lines: inbound entries to `first`, the others to `second`. Malformed lines are
    // logged with their line number and skipped. The number of entries taken.
    std::size_t readSpadFiles(std::istream& stream, PolicyList first, PolicyList second);
    void ReadUserSpads();

    // The addresses under which the user's entries are kept (network order), in map order.
    std::vector<uint32_t> userAddresses(uint32_t userId) const;
    void DeleteUserConfiguration(uint32_t userId, uint32_t address, uint32_t secondAddress, bool release);
    // Takes the user's entries out of the lists the records name; lists left empty go.
    void removePeerFromSpadLists(const PeerIDMap::Records& records, uint32_t userId);
    // Every entry, the SPI bank, the maps and the peer map.
    void clear();

    // Receiving associations from the gateway (address network order, port host order)
    // start their sequence numbers and replay windows again.
    void resetSequenceNumberOfGatewayPolicies(uint32_t address, uint16_t port);

    std::size_t spiBankSize() const { return spiBank_.size(); }
    std::size_t peerCount() const { return peers_.size(); }
    // Number of addresses with entries in the map of `type` (1, 3, 5 or 7).
    std::size_t mapSize(uint32_t type) const;

private:
    using AddressMap = std::unordered_map<uint32_t, SpadList>;

    SpadList& mutableList(PolicyList which);
    AddressMap* mapOf(uint32_t type);
    const AddressMap* mapOf(uint32_t type) const;
    CSPADEntry* lookup(const SpadList& hostList, uint32_t destinationType, uint32_t sourceType,
                       const SpadList& generalList, const CPacketFormat& packet, std::string* traffic) const;
    CSPADEntry* firstMatchIn(uint32_t type, uint32_t address, const CPacketFormat& packet,
                             std::string* traffic) const;
    bool AddPolicyEx(std::unique_ptr<CSPADEntry> entry, PolicyList which, bool atEnd);
    void RegisterIP_ID(std::unique_ptr<CSPADEntry> entry);
    // Puts a new list under an address of the map of `type`, which has none there yet.
    void insertIpSpad(uint32_t type, uint32_t address, SpadList entries);
    // Erases the list under the address when it holds no entry.
    void eraseIpEmptySpadList(uint32_t type, uint32_t address);
    void place(std::unique_ptr<CSPADEntry> entry, PolicyList which, bool atEnd);
    // Appends the entry to `list1` when `first`, else to `list2`.
    void papulateFromMe(std::unique_ptr<CSPADEntry> entry, bool first, PolicyList list1, PolicyList list2);
    void removePeerFromSpadList(uint32_t type, uint32_t address, uint32_t userId);
    void destroyEntry(std::unique_ptr<CSPADEntry> entry);
    void destroyEntries(SpadList::Entries entries);
    void clearSpadList(SpadList& entries);
    uint16_t tunnelPort() const { return host_.tunnelPort(); }
    uint32_t firstHostAddress() const;

    IPolicyHost& host_;
    SpadList hostInbound_;
    SpadList hostOutbound_;
    SpadList generalInbound_;
    SpadList generalOutbound_;
    AddressMap sourceInbound_;
    AddressMap sourceOutbound_;
    AddressMap destinationInbound_;
    AddressMap destinationOutbound_;
    std::unordered_map<uint32_t, CSPADEntry*> spiBank_;
    PeerIDMap peers_;
    uint32_t predefinedClientRows_ = 0;  // one bit per row of the built-in table
};
