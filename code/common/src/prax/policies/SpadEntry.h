// One policy entry of the tunnel service: selector, action and, for tunnelled traffic, the
// keys, algorithms and security association.
#pragma once

#include "packet/PacketFormat.h"
#include "packet/PacketHelpers.h"
#include "tunnel/SecurityAssociation.h"

#include <cstdint>
#include <string>
#include <vector>

enum EAction : uint32_t {
    ACTION_REJECT = 0,
    ACTION_APPLY = 1,
    ACTION_FORWARD = 2,
};

// Bit 1: outbound; bit 0: kept in a per-address map; bit 2: that map is keyed by the
// destination address instead of the source address.
enum ESPAD_Type : uint32_t {
    SPAD_GENERAL_INBOUND = 0,
    SPAD_SOURCE_INBOUND = 1,
    SPAD_GENERAL_OUTBOUND = 2,
    SPAD_SOURCE_OUTBOUND = 3,
    SPAD_DESTINATION_INBOUND = 5,
    SPAD_DESTINATION_OUTBOUND = 7,
};

inline bool isKnownSpadType(uint32_t type) {
    return type <= 3 || type == 5 || type == 7;
}
inline bool isInboundSpadType(uint32_t type) {
    return type == 0 || type == 1 || type == 5;
}
inline bool isOutboundSpadType(uint32_t type) {
    return type == 2 || type == 3 || type == 7;
}
inline bool isMappedSpadType(uint32_t type) {
    return type == 1 || type == 3 || type == 5 || type == 7;
}

enum class AddPolicyLogType : uint8_t {
    Off = 1,
    Minimum = 2,
    Full = 3,
};

// An address word of 0xFFFFFFFF in a selector stands for one of the host's own addresses.
constexpr uint32_t SPAD_ADDRESS_ME = 0xFFFFFFFFu;
// Virtual-address word: none; NAT address: no address translation accepted.
constexpr uint32_t SPAD_NONE = 0xFFFFFFFFu;

// "Reject ", "Apply  ", "Forward"; other values give "Unknown".
const char* GetActionName(EAction action);

// Process-wide serial number of new entries.
uint32_t getNextPolSerialNumber();
void resetPolSerialNumber();

// InSubnet (PacketHelpers.h) tests the selectors' addresses.

class CSPADEntry {
public:
    unsigned char hashKey[PRAX_KEY_BYTES] = {};
    unsigned char cipherKey[PRAX_KEY_BYTES] = {};
    uint32_t userId = 0;
    uint32_t type = SPAD_GENERAL_INBOUND;
    uint32_t srcAddr = 0;  // network order; with srcRange the first address of a range
    uint32_t srcMask = 0;  // with srcRange the last address
    uint32_t dstAddr = 0;
    uint32_t dstMask = 0;
    uint32_t protocol = 0;     // 0: any
    uint32_t srcPortFrom = 0;  // 16-bit port in network order; from 0: any
    uint32_t dstPortFrom = 0;
    uint32_t srcPortTo = 0;
    uint32_t dstPortTo = 0;
    EAction action = ACTION_REJECT;
    uint32_t hashAlg = 0;
    uint32_t cipherAlg = 0;  // 0: no encryption
    S_BSAD sa{};
    uint32_t outerSrc = 0;  // configured tunnel source; 0 none
    uint32_t outerDst = 0;
    uint64_t replayWindow = 0;
    // Inbound apply entries: the tunnel peer expected as outer source; 0 any, SPAD_NONE the
    // inner source (no address translation).
    uint32_t natAddr = 0;
    // Outbound entries: 0 automatic virtual address, SPAD_NONE none, else that address.
    uint32_t vipWord = SPAD_NONE;
    uint32_t policyNumber;
    uint32_t policyId = 0;
    uint8_t compression = 0;
    uint8_t srcRange = 0;
    uint8_t dstRange = 0;

    CSPADEntry();
    // Closes the association's handles and wipes the keys.
    ~CSPADEntry();
    CSPADEntry(const CSPADEntry&) = delete;
    CSPADEntry& operator=(const CSPADEntry&) = delete;

    // Copies every field except the policy number; the copy owns no handles.
    void copyFrom(const CSPADEntry& other);

    // Sets the association up with the entry's algorithms and keys for `workers` workers,
    // decrypting for inbound use. The library status (1 on success).
    int32_t initAssociation(bool decrypt, uint32_t workers);
    // Closes every worker's handles and frees the arrays.
    void closeCryptoHandles();

    // The packet passes every selector. `outerSource` is the tunnel peer of a decapsulated
    // packet, else 0. On success the entry's identifiers go to `traffic` when given.
    bool match(std::string* traffic, const CPacketFormat& packet, uint32_t outerSource,
               const std::vector<uint32_t>& hostAddresses) const;
    // " PID-{}", " PNO-{}", " UID:{}" when asked, then " H" for a hit by SPI, " M" for a match.
    void Print(std::string& traffic, bool hit, bool withUserId) const;

    std::string toString(AddPolicyLogType logType) const;
    // toString at info to the "policies" logger; nothing with Off or without that logger.
    void printComplete(AddPolicyLogType logType) const;

private:
    uint32_t handleSlots_ = 0;
};
