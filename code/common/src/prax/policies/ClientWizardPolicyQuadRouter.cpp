#include "policies/ClientWizardPolicyQuadRouter.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

using quilox::ModernPolicy;

constexpr std::uint32_t localSubnetAddress = 0xFFFFFFFFu;
constexpr std::uint32_t localSubnetMask = 0xFFFFFF00u;
constexpr std::uint8_t anyTunnel = 4;
constexpr std::uint8_t hostTunnel = 0;
constexpr std::uint8_t firewallPolicy = 3;

// A record that cannot be read: no item of it is kept.
struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool startsWithMe(const std::string& text) {
    return text.compare(0, 2, "Me") == 0;
}

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A decimal number of at most 32 bits, or a strict dotted quad, as a numeric address.
std::optional<std::uint32_t> readAddress(const std::string& text) {
    if (allDigits(text)) {
        if (text.size() > 10) return std::nullopt;
        const unsigned long long value = std::stoull(text);
        if (value > 0xFFFFFFFFull) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
    return ntohl(parsed.s_addr);
}

std::optional<std::uint32_t> readPort(const std::string& text) {
    if (!allDigits(text) || text.size() > 5) return std::nullopt;
    const unsigned long value = std::stoul(text);
    if (value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes a hexadecimal key text spells (up to its first zero byte), the rest of the 64 zero.
void decodeKey(const std::uint8_t (&field)[ModernPolicy::KEY_SIZE], unsigned char (&key)[PRAX_KEY_BYTES],
               const char* what) {
    std::size_t length = 0;
    while (length < ModernPolicy::KEY_SIZE && field[length] != 0) ++length;
    if (length % 2 != 0) throw Unreadable(std::string(what) + " is not whole bytes of hexadecimal digits");
    for (std::size_t i = 0; i < length; i += 2) {
        const int high = hexDigit(static_cast<char>(field[i]));
        const int low = hexDigit(static_cast<char>(field[i + 1]));
        if (high < 0 || low < 0) {
            OPENSSL_cleanse(key, sizeof key);
            throw Unreadable(std::string(what) + " holds a character that is no hexadecimal digit");
        }
        key[i / 2] = static_cast<unsigned char>(high << 4 | low);
    }
}

ClientWizardPolicyQuadRouter::Selector selectorOf(const std::string& text) {
    auto selector = ClientWizardPolicyQuadRouter::getTunnelValueIPSubNet(text);
    if (!selector) throw Unreadable("tunnel value [" + text + "] is not an address, range or subnet");
    return *selector;
}

ClientWizardPolicyQuadRouter::PortRange portsOf(const std::string& text) {
    auto ports = ClientWizardPolicyQuadRouter::getProtocolPort(text);
    if (!ports) throw Unreadable("port text [" + text + "] is not a port or a port range");
    return *ports;
}

}  // namespace

ClientWizardPolicyQuadRouter::ClientWizardPolicyQuadRouter(std::vector<std::uint32_t> hostAddresses) {
    for (std::uint32_t address : hostAddresses) hostAddresses_.push_back(ntohl(address));
}

std::optional<ClientWizardPolicyQuadRouter::Selector> ClientWizardPolicyQuadRouter::getTunnelValueIPSubNet(
    const std::string& text) {
    Selector selector;
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    if (dash != std::string::npos) {
        const auto first = readAddress(text.substr(0, dash));
        const auto last = readAddress(text.substr(dash + 1));
        if (!first || !last) return std::nullopt;
        selector.address = *first;
        selector.maskOrEnd = *last;
        selector.range = isLocalSubnet(*first, *last) ? 0 : 1;
        return selector;
    }
    if (slash != std::string::npos) {
        const auto address = readAddress(text.substr(0, slash));
        const std::string prefixText = text.substr(slash + 1);
        if (!address || !allDigits(prefixText) || prefixText.size() > 2) return std::nullopt;
        const unsigned prefix = static_cast<unsigned>(std::stoul(prefixText));
        if (prefix > 32) return std::nullopt;
        selector.address = *address;
        selector.maskOrEnd = ntohl(cidrToNetworkMask(prefix));
        return selector;
    }
    const auto address = readAddress(text);
    if (!address) return std::nullopt;
    selector.address = *address;
    selector.maskOrEnd = 0xFFFFFFFFu;
    return selector;
}

std::uint32_t ClientWizardPolicyQuadRouter::cidrToNetworkMask(unsigned prefix) {
    if (prefix == 0) return 0;
    return htonl(prefix >= 32 ? 0xFFFFFFFFu : 0xFFFFFFFFu << (32 - prefix));
}

std::uint32_t ClientWizardPolicyQuadRouter::properTidNumber(const ModernPolicy& record) {
    return record.tunnel_id + 2;
}

std::optional<ClientWizardPolicyQuadRouter::PortRange> ClientWizardPolicyQuadRouter::getProtocolPort(
    const std::string& text) {
    if (text.empty()) return PortRange{};
    const auto dash = text.find('-');
    if (dash == std::string::npos) {
        const auto port = readPort(text);
        if (!port) return std::nullopt;
        return PortRange{*port, *port};
    }
    const auto from = readPort(text.substr(0, dash));
    const auto to = readPort(text.substr(dash + 1));
    if (!from || !to) return std::nullopt;
    return PortRange{*from, *to};
}

std::uint8_t ClientWizardPolicyQuadRouter::getSubnetType(const ModernPolicy& record) {
    if (record.source_tunnel_type != 3) return 0;
    const std::string value = ModernPolicy::text(record.source_tunnel_value);
    if (value.find('-') != std::string::npos) return 2;
    if (value.find('/') != std::string::npos) return 1;
    return 0;
}

bool ClientWizardPolicyQuadRouter::isLocalSubnet(std::uint32_t address, std::uint32_t mask) {
    return address == localSubnetAddress && mask == localSubnetMask;
}

std::uint32_t ClientWizardPolicyQuadRouter::makeAction(int kind, std::uint32_t hash, std::uint32_t cipher) {
    if (kind == Forward) return 0;
    if (kind == Reject) return 0xFFFFFFFFu;
    return hash << 16 | (cipher & 0xFFFFu);
}

bool ClientWizardPolicyQuadRouter::findInIPList(std::uint32_t address, std::uint32_t maskOrEnd,
                                                std::uint8_t subnetType) const {
    for (std::uint32_t host : hostAddresses_) {
        if ((subnetType == 0 && host == address) || (subnetType == 1 && (host & maskOrEnd) == address) ||
            (subnetType == 2 && host >= address && host <= maskOrEnd)) {
            return true;
        }
    }
    return false;
}

void ClientWizardPolicyQuadRouter::properPortDirection(ModernPolicy& record) {
    if (record.direction_type != 1) return;
    char swapped[ModernPolicy::VALUE_SIZE];
    std::memcpy(swapped, record.source_port, sizeof swapped);
    std::memcpy(record.source_port, record.destination_port, sizeof swapped);
    std::memcpy(record.destination_port, swapped, sizeof swapped);
}

void ClientWizardPolicyQuadRouter::createCorrectWizardPolicyBuffer(const std::vector<ModernPolicy>& records,
                                                                   std::vector<GSPADItem>& items) {
    parseInputPolicies(records, items);
}

void ClientWizardPolicyQuadRouter::parseInputPolicies(const std::vector<ModernPolicy>& records,
                                                     std::vector<GSPADItem>& items) {
    rejected_.clear();
    for (const ModernPolicy& record : records) {
        if (!record.is_enable) continue;
        std::vector<GSPADItem> own;
        try {
            parseRecord(record, own);
        } catch (const Unreadable& error) {
            rejected_.push_back("policy " + std::to_string(record.policy_id) + ": " + error.what());
            for (auto& item : own) {
                OPENSSL_cleanse(item.cipherKey, sizeof item.cipherKey);
                OPENSSL_cleanse(item.hashKey, sizeof item.hashKey);
            }
            continue;
        }
        items.insert(items.end(), own.begin(), own.end());
        for (auto& item : own) {
            OPENSSL_cleanse(item.cipherKey, sizeof item.cipherKey);
            OPENSSL_cleanse(item.hashKey, sizeof item.hashKey);
        }
    }
}

void ClientWizardPolicyQuadRouter::parseRecord(const ModernPolicy& record, std::vector<GSPADItem>& items) const {
    if (record.policy_type == firewallPolicy) {
        createProperFirewallDualPolicy(record, items);
    } else if (record.direction_type == 4) {
        createProperTunnelOctaPolicy(record, items);
    } else {
        ModernPolicy copy = record;
        properPortDirection(copy);
        createProperTunnelQuadPolicy(copy, items);
        copy.wipeKeys();
    }
}

void ClientWizardPolicyQuadRouter::makePolicy(const ModernPolicy& record, int direction, int kind, bool swap,
                                              std::uint32_t spi, std::vector<GSPADItem>& items,
                                              bool portFlag) const {
    GSPADItem item;
    std::memset(&item, 0, sizeof item);
    item.direction = static_cast<std::uint32_t>(direction);

    const auto selector = [](std::uint8_t type, const std::string& value, std::uint8_t& mode, std::uint32_t& address,
                             std::uint32_t& mask, std::uint8_t& range) {
        if (type == anyTunnel) {
            mode = 1;
        } else if (type == hostTunnel && startsWithMe(value)) {
            mode = 0;
        } else {
            const Selector parsed = selectorOf(value);
            mode = 2;
            address = parsed.address;
            mask = parsed.maskOrEnd;
            range = parsed.range;
        }
    };
    const std::string sourceValue = ModernPolicy::text(record.source_tunnel_value);
    const std::string destinationValue = ModernPolicy::text(record.destination_tunnel_value);
    if (!swap) {
        selector(record.source_tunnel_type, sourceValue, item.srcMode, item.srcAddr, item.srcMask, item.srcRange);
        selector(record.destination_tunnel_type, destinationValue, item.dstMode, item.dstAddr, item.dstMask,
                 item.dstRange);
    } else {
        selector(record.destination_tunnel_type, destinationValue, item.srcMode, item.srcAddr, item.srcMask,
                 item.srcRange);
        selector(record.source_tunnel_type, sourceValue, item.dstMode, item.dstAddr, item.dstMask, item.dstRange);
    }
    item.protocol = record.protocol_type;
    preparePortValues(record, swap, portFlag, item);

    const bool localMark = (item.srcMode == 2 && isLocalSubnet(item.srcAddr, item.srcMask)) ||
                           (item.dstMode == 2 && isLocalSubnet(item.dstAddr, item.dstMask));
    if (direction == Outbound && (kind == Apply || localMark)) {
        item.outerSrcMode = record.detail_source_tunnel_type != 0 ? 1 : 2;
        item.outerDstMode = record.detail_destination_tunnel_type != 0 ? 1 : 2;
        if (record.detail_source_tunnel_type != 0) {
            item.outerSrcAddr = swap ? record.detail_destination_tunnel_value : record.detail_source_tunnel_value;
        }
        if (record.detail_destination_tunnel_type != 0) {
            item.outerDstAddr = swap ? record.detail_source_tunnel_value : record.detail_destination_tunnel_value;
        }
    }

    if (kind == Apply) {
        decodeKey(record.encryption_key, item.cipherKey, "encryption key");
        decodeKey(record.integrity_key, item.hashKey, "integrity key");
        item.algorithm = makeAction(Apply, record.integrity_algorithm, record.encryption_algorithm);
        item.spi = spi;
        item.compression = record.must_compress;
    } else {
        item.expectedPeer = record.allow_nat ? 0xFFFFFFFFu : 0;
        switch (record.virtual_ip_type) {
        case 0: item.virtualAddr = 0xFFFFFFFFu; break;
        case 2: item.virtualAddr = ntohl(record.virtual_ip_value); break;
        default: item.virtualAddr = 0; break;
        }
        item.algorithm = makeAction(kind, 0, 0);
    }
    items.push_back(item);
    OPENSSL_cleanse(item.cipherKey, sizeof item.cipherKey);
    OPENSSL_cleanse(item.hashKey, sizeof item.hashKey);
}

void ClientWizardPolicyQuadRouter::preparePortValues(const ModernPolicy& record, bool swap, bool portFlag,
                                                     GSPADItem& item) {
    // Firewall records of these directions take their ports the other way round.
    const std::uint8_t d = record.direction_type;
    const bool opposite =
        record.policy_type == firewallPolicy && (d == 1 || d == 2 || ((d == 4 || d == 5) && portFlag));
    const PortRange sourcePorts = portsOf(ModernPolicy::text(record.source_port));
    const PortRange destinationPorts = portsOf(ModernPolicy::text(record.destination_port));
    const bool sourceFromSourceText = swap == opposite;
    const PortRange& itemSource = sourceFromSourceText ? sourcePorts : destinationPorts;
    const PortRange& itemDestination = sourceFromSourceText ? destinationPorts : sourcePorts;
    item.srcPortFrom = itemSource.from;
    item.srcPortTo = itemSource.to;
    item.dstPortFrom = itemDestination.from;
    item.dstPortTo = itemDestination.to;
}

bool ClientWizardPolicyQuadRouter::sourceIsLocal(const ModernPolicy& record) const {
    const std::string value = ModernPolicy::text(record.source_tunnel_value);
    if (startsWithMe(value)) return true;
    const auto selector = getTunnelValueIPSubNet(value);
    if (selector && findInIPList(selector->address, selector->maskOrEnd, getSubnetType(record))) return true;
    return findInIPList(record.detail_source_tunnel_value, 0xFFFFFFFFu, 0);
}

void ClientWizardPolicyQuadRouter::createProperTunnelQuadPolicy(const ModernPolicy& record,
                                                                std::vector<GSPADItem>& items) const {
    createProperTunnelQuadPolicy(sourceIsLocal(record), record, items);
}

void ClientWizardPolicyQuadRouter::createProperTunnelQuadPolicy(bool local, const ModernPolicy& record,
                                                                std::vector<GSPADItem>& items) const {
    const std::uint32_t t = record.tunnel_id;
    if (local) {
        makePolicy(record, Inbound, Forward, false, 0, items, false);
        makePolicy(record, Outbound, Apply, false, t, items, false);
        makePolicy(record, Inbound, Apply, true, t + 1, items, false);
        makePolicy(record, Outbound, Forward, true, 0, items, false);
    } else {
        makePolicy(record, Inbound, Apply, false, t, items, false);
        makePolicy(record, Outbound, Forward, false, 0, items, false);
        makePolicy(record, Inbound, Forward, true, 0, items, false);
        makePolicy(record, Outbound, Apply, true, t + 1, items, false);
    }
}

void ClientWizardPolicyQuadRouter::createProperTunnelOctaPolicy(const ModernPolicy& record,
                                                                std::vector<GSPADItem>& items) const {
    if (record.protocol_type != 6 && record.protocol_type != 17) {
        createProperTunnelQuadPolicy(record, items);
        return;
    }
    createProperTunnelQuadPolicy(record, items);
    ModernPolicy copy = record;
    properPortDirection(copy);
    copy.tunnel_id = properTidNumber(record);
    createProperTunnelQuadPolicy(copy, items);
    copy.wipeKeys();
}

void ClientWizardPolicyQuadRouter::createProperFirewallDualPolicy(const ModernPolicy& record,
                                                                  std::vector<GSPADItem>& items) const {
    const std::uint8_t d = record.direction_type;
    const std::uint8_t p = record.protocol_type;
    const int kind = (d == 1 || d == 4 || d == 7) ? Forward : Reject;
    if (p == 6 || d == 1 || d == 2 || d == 4 || d == 5) {
        makePolicy(record, Outbound, kind, true, 0, items, false);
        makePolicy(record, Inbound, kind, true, 0, items, false);
    }
    if (p != 6 && d != 4 && d != 5 && d != 7 && d != 8) return;
    makePolicy(record, Outbound, kind, false, 0, items, false);
    makePolicy(record, Inbound, kind, false, 0, items, false);
    if ((d == 4 || d == 5) && (p == 6 || p == 17)) {
        makePolicy(record, Outbound, kind, true, 0, items, true);
        makePolicy(record, Inbound, kind, true, 0, items, true);
        makePolicy(record, Outbound, kind, false, 0, items, true);
        makePolicy(record, Inbound, kind, false, 0, items, true);
    }
}
