/*
 * Translates the policy messages of a client request into entries and items, and inserts them into
 * the service's policy lists under the service lock. Modern policies go through a router, advanced
 * ones are copied field by field, and each simple server access policy becomes four entries. The
 * connection info has to be read before the simple policies, because their entries take the client
 * address, the user id and the server address translation from it. System policies are also
 * written to a store. The last methods ask for a restart when the lists are in use and add the
 * predefined policies.
 */
#include "service/CClientPolicy.h"

#include "Protocol/ModernPolicyAdapter.h"
#include "policies/PolicyLists.h"
#include "service/ScopeLock.h"
#include "service/ServiceControl.h"
#include "service/settings/XANTSetting.h"
#include "service/settings/XantLogger.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

void regLog(const std::string& text) {
    if (!text.empty()) {
        XantLogger::logCommons(spdlog::level::info, text);
    }
}

// A shorter string is padded with zero bytes at the end, and of a longer one only the first
// PRAX_KEY_BYTES bytes are kept. The array is taken by reference so that sizeof gives its real
// length and not that of a pointer.
void copyKey(unsigned char (&key)[PRAX_KEY_BYTES], const std::string& bytes) {
    std::memset(key, 0, sizeof key);
    std::memcpy(key, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof key));
}

// 0xFFFFFFFF passes through unswapped; other values are cut to their low 16 bits and put in
// network order. On a little-endian machine 443 (0x01BB) becomes 0xBB01, which is 47873.
uint32_t portBound(uint32_t value) {
    return value == 0xFFFFFFFFu ? value : htons(static_cast<uint16_t>(value));
}

// Values other than 1 and 2, 0 included, select Full, so an unknown setting never turns into Off.
AddPolicyLogType logTypeOf(uint8_t type) {
    return type == 1 ? AddPolicyLogType::Off : type == 2 ? AddPolicyLogType::Minimum : AddPolicyLogType::Full;
}

}  // namespace

CClientPolicy::CClientPolicy(ServiceControl& service) : service_(service), store_(&XantLogger::logCommons) {}

// simpleEntries and makePATPolicies read these values, so call this before readSimplePolicies.
// Until then both server addresses are zero and therefore equal, and makePATPolicies changes
// nothing.
void CClientPolicy::readClientConnectionInfo(const quilox::prax_c_messages::ClientConnectionInfo& info) {
    clientAddress = info.client_ip();
    connectedServerAddress = info.connected_server_ip();
    userId = info.user_id();
    receivedServerAddress = info.received_server_ip();
}

void CClientPolicy::readModernPolicies(const quilox::messages::ModernPoliciesMessage& message) {
    std::vector<quilox::ModernPolicy> system;
    std::vector<quilox::ModernPolicy> login;
    for (const auto& policy : message.modern_policies()) {
        quilox::ModernPolicy record = quilox::ModernPolicyAdapter::toModernPolicy(policy);
        // apply_time picks the path: 0 is stored and applied, 3 is only applied, and a record with
        // another value goes into neither list.
        if (record.apply_time == 0) {
            system.push_back(record);
        } else if (record.apply_time == 3) {
            login.push_back(record);
        }
    }
    if (!system.empty()) {
        // Storing comes first: if it throws, neither the system nor the login policies of this
        // message are applied.
        saveSystemPolicies(system);
        applyModernPolicies(system);
    }
    if (!login.empty()) {
        applyModernPolicies(login);
    }
}

// An empty list leaves the store untouched, so earlier content stays; emptying it is left to
// removeSystemPolicies.
void CClientPolicy::saveSystemPolicies(const std::vector<quilox::ModernPolicy>& policies) {
    if (!policies.empty() && !store_.write(policies)) {
        throw std::runtime_error("The system policies could not be stored, so they would be lost at the next "
                                 "restart: " + store_.lastError());
    }
}

bool CClientPolicy::removeSystemPolicies() {
    return store_.clearContentFile();
}

void CClientPolicy::applyModernPolicies(const std::vector<quilox::ModernPolicy>& policies) {
    std::vector<GSPADItem> items;
    {
        // Held from the reading of the host addresses to the insert, so both belong to one locked
        // step; the wipe below needs no lock because items is local.
        const std::unique_ptr<ScopeLock> held = service_.lock();
        ClientWizardPolicyQuadRouter router(service_.hostAddressList());
        router.createCorrectWizardPolicyBuffer(policies, items);
        // A rejected policy is only logged; the items made from the others are still inserted.
        for (const std::string& reason : router.rejected()) {
            XantLogger::logPolicies(spdlog::level::err, "Modern policy not applied: " + reason);
        }
        if (!items.empty()) {
            service_.policies().InsertGPol(items, false);
        }
    }
    // The items carry key bytes. OPENSSL_cleanse is used because a compiler may drop a plain
    // memset on memory that is not read again.
    for (GSPADItem& item : items) {
        OPENSSL_cleanse(&item, sizeof item);
    }
}

// Addresses and ports are copied as they arrive, without the htons that simpleEntries applies, so
// the sender has to supply them in the form the lists expect.
GSPADItem CClientPolicy::advancedItem(const quilox::messages::AdvancedPolicy& policy) {
    GSPADItem item;
    // Zeroes padding and whatever is not assigned below. This holds only while GSPADItem stays
    // plain data without members that manage memory.
    std::memset(&item, 0, sizeof item);
    item.direction = policy.direction();
    item.srcAddr = policy.source_ip();
    item.srcMask = policy.source_subnet_mask();
    item.dstAddr = policy.destination_ip();
    item.dstMask = policy.destination_subnet_mask();
    item.protocol = policy.protocol();
    item.srcPortFrom = policy.source_port_start();
    item.srcPortTo = policy.source_port_end();
    item.dstPortFrom = policy.destination_port_start();
    item.dstPortTo = policy.destination_port_end();
    item.algorithm = policy.action();
    item.outerSrcAddr = policy.source_tunnel_ip();
    item.outerDstAddr = policy.destination_tunnel_ip();
    item.outerSrcMode = static_cast<uint8_t>(policy.source_tunnel_address_state());
    item.outerDstMode = static_cast<uint8_t>(policy.destination_tunnel_address_state());
    item.srcMode = static_cast<uint8_t>(policy.source_address_state());
    item.dstMode = static_cast<uint8_t>(policy.destination_address_state());
    item.srcRange = static_cast<uint8_t>(policy.source_address_range());
    item.dstRange = static_cast<uint8_t>(policy.destination_address_range());
    copyKey(item.cipherKey, policy.cryptography_key());
    copyKey(item.hashKey, policy.authentication_key());
    item.spi = policy.tunnel_id();
    item.expectedPeer = policy.nat_ip();
    item.virtualAddr = policy.virtual_ip();
    item.compression = policy.should_compress() ? 1 : 0;
    return item;
}

void CClientPolicy::readAdvancedPolicies(const quilox::messages::AdvancedPoliciesMessage& message) {
    std::vector<GSPADItem> items;
    for (const auto& policy : message.advanced_policies()) {
        items.push_back(advancedItem(policy));
    }
    // The items are complete before the lock is taken, so it covers just the insert, and an empty
    // message does not take it at all.
    if (!items.empty()) {
        const std::unique_ptr<ScopeLock> held = service_.lock();
        service_.policies().InsertGPol(items, false);
    }
    for (GSPADItem& item : items) {
        OPENSSL_cleanse(&item, sizeof item);
    }
}

std::vector<std::unique_ptr<CSPADEntry>> CClientPolicy::simpleEntries(
    const quilox::prax_c_messages::ServerAccessPolicy& policy) const {
    const XANTSetting& settings = service_.settings();
    const uint32_t c = clientAddress;
    const uint32_t s = policy.server_ip();
    const uint32_t m = policy.server_subnet_mask();
    const uint32_t p = policy.protocol() & 0xFFu;
    const uint32_t f = portBound(policy.start_port());
    const uint32_t t = portBound(policy.end_port());
    const uint32_t a = policy.action_type();
    const uint32_t g = policy.gateway_access_ip();
    // The running settings keep this port in network order, so only a port from the message is
    // swapped. A gateway port of 0 selects the service's own port.
    const uint16_t tp = settings.PraxPort;
    const uint16_t gp = policy.gateway_access_port() == 0 ? tp : htons(static_cast<uint16_t>(policy.gateway_access_port()));
    // 0 forwards and 0xFFFFFFFF rejects; other values apply protection and pack two algorithm
    // numbers, hash in the upper 16 bits and cipher in the lower. For example 0x00020003 gives
    // hash 2 and cipher 3.
    const EAction action = a == 0 ? ACTION_FORWARD : a == 0xFFFFFFFFu ? ACTION_REJECT : ACTION_APPLY;
    const uint32_t hash = action == ACTION_APPLY ? a >> 16 : 0;
    const uint32_t cipher = action == ACTION_APPLY ? a & 0xFFFFu : 0;

    std::vector<std::unique_ptr<CSPADEntry>> entries;
    const uint32_t types[4] = {SPAD_SOURCE_OUTBOUND, SPAD_SOURCE_INBOUND, SPAD_DESTINATION_INBOUND,
                               SPAD_DESTINATION_OUTBOUND};
    for (int i = 0; i < 4; ++i) {
        auto entry = std::make_unique<CSPADEntry>();
        entry->type = types[i];
        entry->userId = userId;
        // Entries 0 and 1 run from client to server, 2 and 3 from server to client. The client
        // side is a single host, and the policy's port range stays on the server side: destination
        // ports in the first two, source ports in the others.
        const bool fromClient = i < 2;
        entry->srcAddr = fromClient ? c : s;
        entry->srcMask = fromClient ? 0xFFFFFFFFu : m;
        entry->dstAddr = fromClient ? s : c;
        entry->dstMask = fromClient ? m : 0xFFFFFFFFu;
        entry->protocol = p;
        if (fromClient) {
            entry->dstPortFrom = f;
            entry->dstPortTo = t;
            entry->dstRange = static_cast<uint8_t>(policy.ip_range_mode());
        } else {
            entry->srcPortFrom = f;
            entry->srcPortTo = t;
            entry->srcRange = static_cast<uint8_t>(policy.ip_range_mode());
        }
        // Only entries 0 and 2 carry the policy's action and algorithms; 1 and 3 forward whatever
        // the action is.
        const bool keyed = i == 0 || i == 2;
        entry->action = keyed ? action : ACTION_FORWARD;
        entry->hashAlg = keyed ? hash : 0;
        entry->cipherAlg = keyed ? cipher : 0;
        entry->compression = static_cast<uint8_t>(policy.compression_status());
        entry->vipWord = 0xFFFFFFFFu;
        if (i == 0) {
            copyKey(entry->hashKey, policy.input_hash_key());
            copyKey(entry->cipherKey, policy.input_encryption_key());
            entry->sa.spi = policy.first_spi();
            entry->sa.ip.srcAddr = c;
            entry->sa.udp.srcPort = tp;
            entry->sa.ip.dstAddr = g;
            entry->sa.udp.dstPort = gp;
            entry->outerSrc = c;
            entry->outerDst = g;
        } else if (i == 2) {
            copyKey(entry->hashKey, policy.output_hash_key());
            copyKey(entry->cipherKey, policy.output_encryption_key());
            // The two directions use neighbouring ids: a first_spi of 100 gives 100 to entry 0 and
            // 101 to this one.
            entry->sa.spi = policy.first_spi() + 1;
            entry->sa.ip.srcAddr = g;
            entry->sa.udp.srcPort = gp;
            entry->outerSrc = g;
        }
        // Translated before printing, so the log shows the addresses that go into the lists.
        makePATPolicies(*entry);
        entry->printComplete(logTypeOf(settings.AddPolicyLogType));
        entries.push_back(std::move(entry));
    }
    return entries;
}

void CClientPolicy::readSimplePolicies(const quilox::prax_c_messages::ServerAccessPoliciesMessage& message) {
    for (const auto& policy : message.server_access_policies()) {
        std::vector<std::unique_ptr<CSPADEntry>> entries = simpleEntries(policy);
        // One lock spans the four entries of a policy, so packet processing does not meet half a
        // set. It is released between policies.
        const std::unique_ptr<ScopeLock> held = service_.lock();
        for (auto& entry : entries) {
            service_.policies().AddPolicy(std::move(entry), PolicyList::GeneralInbound, true);
        }
    }
}

void CClientPolicy::makePATPolicies(CSPADEntry& entry) const {
    const uint32_t received = receivedServerAddress;
    const uint32_t connected = connectedServerAddress;
    if (received == connected) {
        return;
    }
    // Only a host mask qualifies: under a wider mask the address stands for a network, and
    // replacing it would move the whole range.
    if (entry.dstMask == 0xFFFFFFFFu && entry.dstAddr == received) {
        entry.dstAddr = connected;
    }
    if (entry.srcMask == 0xFFFFFFFFu && entry.srcAddr == received) {
        entry.srcAddr = connected;
    }
    if (entry.outerDst == received) {
        entry.outerDst = connected;
    }
    if (entry.sa.ip.dstAddr == received) {
        entry.sa.ip.dstAddr = connected;
    }
}

void CClientPolicy::internalRestartService(bool force) {
    // The lists are consulted only when the service is ready and no restart is forced; if the four
    // maps checked here are empty, the restart is skipped.
    if (!force && service_.ready()) {
        const CPolicyLists& lists = service_.policies();
        const std::unique_ptr<ScopeLock> held = service_.lock();
        if (lists.mapSize(1) == 0 && lists.mapSize(3) == 0 && lists.mapSize(5) == 0 && lists.mapSize(7) == 0) {
            regLog("InternalRestartService: Not Restart");
            return;
        }
    }
    regLog("InternalRestartService: Restart");
    // The lock ended with the block above, and has to: CPRAX_Main::requestRestart waits for the
    // next pass, which takes the same lock in CallDestroy and init, so a caller still holding it
    // would wait for ever.
    service_.requestRestart();
}

void CClientPolicy::addPredefinedOnce() {
    // One lock covers the test, the adding and the marking, so two simultaneous calls cannot both
    // add the policies.
    const std::unique_ptr<ScopeLock> held = service_.lock();
    // Marked only once all are in: a key installed later is used by the next call.
    if (!service_.predefinedPoliciesAddedFlag() && service_.policies().addPredefinedClientPolicies()) {
        service_.predefinedPoliciesAddedFlag() = true;
    }
}
