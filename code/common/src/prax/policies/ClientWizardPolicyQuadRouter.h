// Modern (wizard) policies expanded into one-directional policy items.
#pragma once

#include "policies/GSPADItem.h"

#include <Protocol/ModernPolicy.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A tunnel policy becomes a quad (two apply items with consecutive SPIs, two forward items),
// or two quads for TCP and UDP in both directions; a firewall policy becomes forward or
// reject pairs. Item addresses are numeric (ConvertGSPADItem turns them to network order).
//
// Tunnel values hold a single address, "A-B" (a range; 4294967295-4294967040 marks the local
// subnet) or "A/N" (a subnet of prefix 0 to 32), each address a decimal number or a dotted
// quad; "Me" at the start means the host. Keys are hexadecimal text: the cipher and hash keys
// of apply items are both the bytes the text spells, zero-filled to 64 bytes, and that is
// the form the gateways key their hash with.
class ClientWizardPolicyQuadRouter {
public:
    struct Selector {
        std::uint32_t address = 0;
        std::uint32_t maskOrEnd = 0;
        std::uint8_t range = 0;
    };
    struct PortRange {
        std::uint32_t from = 0;
        std::uint32_t to = 0;
    };

    // hostAddresses: the host's own IPv4 addresses in network order.
    explicit ClientWizardPolicyQuadRouter(std::vector<std::uint32_t> hostAddresses = {});

    // Appends the items of every enabled record. A record with a value it cannot read adds
    // nothing; its policy id and the reason are in rejected().
    void createCorrectWizardPolicyBuffer(const std::vector<quilox::ModernPolicy>& records,
                                         std::vector<GSPADItem>& items);
    const std::vector<std::string>& rejected() const { return rejected_; }

    static std::optional<Selector> getTunnelValueIPSubNet(const std::string& text);
    // The mask of a prefix of 0 to 32 bits, in network order.
    static std::uint32_t cidrToNetworkMask(unsigned prefix);
    // The tunnel id of the second quad of a record: its own plus 2.
    static std::uint32_t properTidNumber(const quilox::ModernPolicy& record);
    static std::optional<PortRange> getProtocolPort(const std::string& text);
    static std::uint8_t getSubnetType(const quilox::ModernPolicy& record);
    static bool isLocalSubnet(std::uint32_t address, std::uint32_t mask);
    static std::uint32_t makeAction(int kind, std::uint32_t hash, std::uint32_t cipher);
    // Numeric host addresses against a selector of subnet type 0 (address), 1 (subnet), 2 (range).
    bool findInIPList(std::uint32_t address, std::uint32_t maskOrEnd, std::uint8_t subnetType) const;
    static void properPortDirection(quilox::ModernPolicy& record);

private:
    enum Kind { Reject = 0, Apply = 1, Forward = 2 };
    enum Direction { Inbound = 0, Outbound = 1 };

    void parseInputPolicies(const std::vector<quilox::ModernPolicy>& records, std::vector<GSPADItem>& items);
    void parseRecord(const quilox::ModernPolicy& record, std::vector<GSPADItem>& items) const;
    // The item's port ranges from the record's port texts, by swap and the firewall rule.
    static void preparePortValues(const quilox::ModernPolicy& record, bool swap, bool portFlag, GSPADItem& item);
    void makePolicy(const quilox::ModernPolicy& record, int direction, int kind, bool swap, std::uint32_t spi,
                    std::vector<GSPADItem>& items, bool portFlag) const;
    void createProperFirewallDualPolicy(const quilox::ModernPolicy& record, std::vector<GSPADItem>& items) const;
    void createProperTunnelQuadPolicy(const quilox::ModernPolicy& record, std::vector<GSPADItem>& items) const;
    void createProperTunnelQuadPolicy(bool sourceIsLocal, const quilox::ModernPolicy& record,
                                      std::vector<GSPADItem>& items) const;
    void createProperTunnelOctaPolicy(const quilox::ModernPolicy& record, std::vector<GSPADItem>& items) const;
    bool sourceIsLocal(const quilox::ModernPolicy& record) const;

    std::vector<std::uint32_t> hostAddresses_;  // numeric
    std::vector<std::string> rejected_;
};
