/*
 * Feeds policies into the lists by each of their ways in (finished entries, server items, text
 * lines, the predefined table) and checks where they land and what lookups and removals then find.
 * An added entry may also show up in a per-address map, the SPI table and the peer count, and the
 * tests follow these together because a removal has to keep them in step. Entries are handed over
 * by unique_ptr, so a test that needs one later takes the raw pointer first and compares
 * identities. The fake host supplies the key and the items and records the calls made to it.
 */
#include "policies/tests/PolicyTestSupport.h"

#include <CryptoLibrary.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

using namespace policytest;

namespace {

const std::string kApplyIn = " apply 0 0 0 sha1 00112233445566778899aabbccddeeff00112233 aes "
                             "000102030405060708090a0b0c0d0e0f ";

struct PolicyListsTest : ::testing::Test {
    // The lists are built on this object and use it later, so it is declared ahead of them and
    // destroyed after them. A key or items set in the middle of a test are seen by the next call.
    FakeHost host;
    PolicyLog log;
    CPolicyLists lists{host};

    // A per-address entry of a user, as the policy service makes them.
    std::unique_ptr<CSPADEntry> userEntry(uint32_t type, uint32_t user, const char* key, uint32_t spi,
                                          EAction action = ACTION_APPLY) {
        auto e = std::make_unique<CSPADEntry>();
        e->type = type;
        e->userId = user;
        e->action = action;
        // One address with a full mask fills both ends, so the entry is filed under it whether its
        // type goes by source or by destination.
        e->srcAddr = e->dstAddr = ip(key);
        e->srcMask = e->dstMask = 0xFFFFFFFFu;
        e->hashAlg = CRYPTO_ID_SHA1;
        e->cipherAlg = CRYPTO_ID_AES;
        e->sa.spi = spi;
        // The outer destination, which is where a route probe for an outbound entry is expected to
        // go.
        e->sa.ip.dstAddr = ip("203.0.113.1");
        return e;
    }
};

// Builds an item as it arrives, with addresses and ports in host byte order; InsertGPol turns them
// to network order. Direction 0 is inbound, 1 outbound and 2 both. The memset matters because a
// test sets only the fields it cares about, and the rest, such as the virtual address, must read
// as 0.
GSPADItem item(uint32_t direction, uint32_t algorithm) {
    GSPADItem it;
    std::memset(&it, 0, sizeof it);
    it.direction = direction;
    it.srcMode = 0;  // the host
    // Mode 2 takes the address and mask given here, while mode 1 stands for any address and mode 0
    // for the host itself.
    it.dstMode = 2;
    it.dstAddr = numeric("10.20.0.0");
    it.dstMask = numeric("255.255.0.0");
    it.protocol = 6;
    it.dstPortFrom = 1000;
    it.dstPortTo = 2000;
    // Hash ID in the upper 16 bits and cipher ID in the lower. Two values are special: 0 gives a
    // forward entry and all ones a reject entry.
    it.algorithm = algorithm;
    it.outerSrcMode = 0;
    it.outerDstMode = 1;
    it.outerDstAddr = numeric("203.0.113.7");
    it.spi = 0x1234;
    it.expectedPeer = numeric("198.51.100.4");
    std::memset(it.hashKey, 0x11, sizeof it.hashKey);
    std::memset(it.cipherKey, 0x22, sizeof it.cipherKey);
    return it;
}

// The shift binds tighter than the "or", so this is the hash ID in the upper half and the cipher
// ID in the lower.
constexpr uint32_t kSha1Aes = CRYPTO_ID_SHA1 << 16 | CRYPTO_ID_AES;

// Each pair of algorithms is offered twice, once as a finished entry and once packed into an item,
// and both ways must give the same verdict. If a new algorithm is accepted on one way only, this
// test shows it.
TEST_F(PolicyListsTest, AlgorithmsFollowOneRule) {
    struct Row {
        uint32_t hash, cipher;
        bool added;
    };
    // A hash without a cipher is accepted, but a cipher without a hash is not. The other refusals
    // are an ID that is no hash, a cipher ID in the hash's place, a hash ID in the cipher's place
    // and an unknown cipher.
    const Row rows[] = {
        {CRYPTO_ID_SHA1, CRYPTO_ID_AES, true},  {CRYPTO_ID_SHA1, 0, true},        {CRYPTO_ID_MD5, CRYPTO_ID_ZELK2FAST, true},
        {0, CRYPTO_ID_AES, false},              {1, 0, false},                    {CRYPTO_ID_AES, 0, false},
        {CRYPTO_ID_SHA1, CRYPTO_ID_SHA256, false}, {CRYPTO_ID_SHA1, 0x7777, false},
    };
    for (const Row& row : rows) {
        // The line serves only to get an apply entry. Its algorithms are overwritten below, so the
        // verdict comes from AddPolicy and not from the parser's reading of the names.
        auto e = line("prax_spad 0 out me/32 10.0.0.0/8 0 0-0 0-0 0.0.0.0 apply 0 0 0 sha1 00 none 00 0.0.0.0 0");
        e->hashAlg = row.hash;
        e->cipherAlg = row.cipher;
        EXPECT_EQ(lists.AddPolicy(std::move(e), PolicyList::GeneralOutbound, true), row.added)
            << std::hex << row.hash << "/" << row.cipher;
        // Accepted rows pile up in the same list, so each row is judged by the growth it causes.
        const std::size_t before = lists.list(PolicyList::GeneralInbound).size();
        lists.InsertGPol({item(0, row.hash << 16 | row.cipher)}, true);
        EXPECT_EQ(lists.list(PolicyList::GeneralInbound).size() - before, row.added ? 1u : 0u)
            << std::hex << row.hash << "/" << row.cipher;
    }
    EXPECT_TRUE(log.has("Algorithm not supported. Policy is not added "));
    // Reject and forward entries need no algorithms.
    EXPECT_TRUE(lists.AddPolicy(line("prax_spad 0 out me/32 me/32 0 0-0 0-0 0.0.0.0 forward 0 0 0"),
                                PolicyList::GeneralOutbound, true));
    // A null entry is answered with false and a log line, not a crash.
    EXPECT_FALSE(lists.AddPolicy(nullptr, PolicyList::GeneralOutbound, true));
    EXPECT_TRUE(log.has("SPADEntry == NULL "));
}

TEST_F(PolicyListsTest, SpiBankFirstEntryKeepsItsSlot) {
    CSPADEntry* first = nullptr;
    {
        auto a = userEntry(SPAD_DESTINATION_INBOUND, 1, "10.0.0.1", 100);
        // The pointer has to be taken before the move, which leaves the unique_ptr empty. The
        // entry itself lives on in the lists after this scope ends.
        first = a.get();
        ASSERT_TRUE(lists.AddPolicy(std::move(a), PolicyList::GeneralInbound, true));
    }
    // A second entry with an SPI already in use is still added as a policy; it just does not take
    // over the slot in the SPI table.
    ASSERT_TRUE(lists.AddPolicy(userEntry(SPAD_DESTINATION_INBOUND, 2, "10.0.0.2", 100), PolicyList::GeneralInbound,
                                true));
    EXPECT_EQ(lists.findSPI(100), first);
    // Removing the second holder leaves the first one's mapping.
    lists.DeleteUserConfiguration(2, 0, 0, true);
    EXPECT_EQ(lists.findSPI(100), first);
    // Once the holder is gone, the slot is erased and the table is empty again. An entry left
    // behind here would be a dangling pointer for the next lookup.
    lists.DeleteUserConfiguration(1, 0, 0, true);
    EXPECT_EQ(lists.findSPI(100), nullptr);
    EXPECT_EQ(lists.spiBankSize(), 0u);
    // SPI 0 is never registered.
    ASSERT_TRUE(lists.AddPolicy(userEntry(SPAD_DESTINATION_INBOUND, 3, "10.0.0.3", 0), PolicyList::GeneralInbound,
                                true));
    EXPECT_EQ(lists.spiBankSize(), 0u);
}

TEST_F(PolicyListsTest, UnregisterOnlyErasesItsOwnMapping) {
    auto a = userEntry(SPAD_DESTINATION_INBOUND, 1, "10.0.0.1", 55);
    CSPADEntry* owner = a.get();
    ASSERT_TRUE(lists.AddPolicy(std::move(a), PolicyList::GeneralInbound, true));
    // This entry was never added. Unregistering needs both the number and the entry to match, or
    // the removal of one entry could take away another's mapping.
    CSPADEntry other;
    lists.unregisterSPI(55, &other);
    EXPECT_EQ(lists.findSPI(55), owner);
    lists.unregisterSPI(55, owner);
    EXPECT_EQ(lists.findSPI(55), nullptr);
}

TEST_F(PolicyListsTest, PerAddressEntriesAndThePeerMap) {
    // The type decides where these entries go: they land in the per-address maps although the
    // general inbound list is named, and that list is still empty below.
    ASSERT_TRUE(lists.AddPolicy(userEntry(SPAD_DESTINATION_OUTBOUND, 1, "10.0.0.1", 0, ACTION_FORWARD),
                                PolicyList::GeneralInbound, true));
    ASSERT_TRUE(lists.AddPolicy(userEntry(SPAD_DESTINATION_OUTBOUND, 2, "10.0.0.1", 7), PolicyList::GeneralInbound,
                                true));
    ASSERT_TRUE(lists.AddPolicy(userEntry(SPAD_SOURCE_OUTBOUND, 1, "10.0.0.9", 8), PolicyList::GeneralInbound, true));
    ASSERT_TRUE(lists.AddPolicy(userEntry(SPAD_SOURCE_INBOUND, 1, "10.0.0.9", 0, ACTION_FORWARD),
                                PolicyList::GeneralInbound, true));
    EXPECT_EQ(lists.mapSize(SPAD_DESTINATION_OUTBOUND), 1u);
    EXPECT_EQ(lists.findIpSpad(SPAD_DESTINATION_OUTBOUND, ip("10.0.0.1"))->size(), 2u);
    EXPECT_EQ(lists.mapSize(SPAD_SOURCE_OUTBOUND), 1u);
    EXPECT_EQ(lists.mapSize(SPAD_SOURCE_INBOUND), 1u);
    EXPECT_EQ(lists.peerCount(), 2u);
    EXPECT_EQ(host.stateChanges, 4);
    // A route probe for each new outbound apply list, to its outer destination.
    EXPECT_EQ(host.probes, std::vector<uint32_t>{ip("203.0.113.1")});
    EXPECT_TRUE(lists.list(PolicyList::GeneralInbound).empty());

    lists.DeleteUserConfiguration(1, ip("10.252.0.4"), ip("10.0.0.9"), true);
    EXPECT_EQ(lists.findIpSpad(SPAD_DESTINATION_OUTBOUND, ip("10.0.0.1"))->size(), 1u);
    EXPECT_EQ(lists.findIpSpad(SPAD_DESTINATION_OUTBOUND, ip("10.0.0.1"))->front()->userId, 2u);
    EXPECT_EQ(lists.mapSize(SPAD_SOURCE_OUTBOUND), 0u);
    EXPECT_EQ(lists.mapSize(SPAD_SOURCE_INBOUND), 0u);
    EXPECT_EQ(lists.peerCount(), 1u);
    EXPECT_TRUE(log.has("DelPol[1] PID-0 PNO-"));
    ASSERT_EQ(host.releases.size(), 1u);
    // The recorded order is the reverse of the call's: the flag, then the call's third argument,
    // then its second.
    EXPECT_EQ(host.releases[0], std::make_tuple(true, ip("10.0.0.9"), ip("10.252.0.4")));

    // An unknown user is logged; the addresses given are still released.
    lists.DeleteUserConfiguration(9, ip("10.252.0.5"), 0, false);
    EXPECT_TRUE(log.has("Policy for UID: 9 not found to delete."));
    ASSERT_EQ(host.releases.size(), 2u);
    EXPECT_EQ(host.releases[1], std::make_tuple(false, 0u, ip("10.252.0.5")));
}

// Fixes the order of an outbound lookup: host list, entries by destination, entries by source,
// general list.
TEST_F(PolicyListsTest, LookupOrder) {
    // The same packet matches an entry in every container; each removal exposes the next.
    const CPacketFormat p = packet("10.0.0.9", "10.0.0.1", 6, 1000, 80);
    auto add = [&](uint32_t type, const char* key, PolicyList which) {
        // The key decides where the entry is filed. Both addresses are set again below so that
        // each of the four entries matches the same packet, whichever key it was filed under.
        auto e = userEntry(type, 0, key, 0, ACTION_FORWARD);
        e->srcAddr = ip("10.0.0.9");
        e->dstAddr = ip("10.0.0.1");
        CSPADEntry* raw = e.get();
        EXPECT_TRUE(lists.AddPolicy(std::move(e), which, true));
        return raw;
    };
    CSPADEntry* general = add(SPAD_GENERAL_OUTBOUND, "10.0.0.1", PolicyList::GeneralOutbound);
    CSPADEntry* bySource = add(SPAD_SOURCE_OUTBOUND, "10.0.0.9", PolicyList::GeneralOutbound);
    CSPADEntry* byDestination = add(SPAD_DESTINATION_OUTBOUND, "10.0.0.1", PolicyList::GeneralOutbound);
    CSPADEntry* hostEntry = add(SPAD_GENERAL_OUTBOUND, "10.0.0.1", PolicyList::HostOutbound);
    std::string traffic;
    EXPECT_EQ(lists.findOSPAD(p, &traffic), hostEntry);
    // The optional string receives the process, policy number and user of the entry that was hit;
    // the test takes the number from the entry since it is assigned on adding.
    EXPECT_EQ(traffic, " PID-0 PNO-" + std::to_string(hostEntry->policyNumber) + " UID:0 M");
    // The entry stays in its list but now asks for UDP, so the TCP packet passes it by and the
    // next container gets its turn. The same step is repeated for the others below.
    hostEntry->protocol = 17;
    EXPECT_EQ(lists.findOSPAD(p), byDestination);
    lists.DeleteUserConfiguration(0, 0, 0, false);  // user 0 is never removed by user
    EXPECT_EQ(lists.findOSPAD(p), byDestination);
    byDestination->protocol = 17;
    EXPECT_EQ(lists.findOSPAD(p), bySource);
    bySource->protocol = 17;
    EXPECT_EQ(lists.findOSPAD(p), general);
    general->protocol = 17;
    EXPECT_EQ(lists.findOSPAD(p), nullptr);
    // So far nothing inbound has been added, so the same packet finds no inbound entry.
    EXPECT_EQ(lists.findISPAD(p), nullptr);
    // Inbound lookups use the inbound containers only.
    auto in = userEntry(SPAD_SOURCE_INBOUND, 0, "10.0.0.9", 0, ACTION_FORWARD);
    in->dstAddr = ip("10.0.0.1");
    CSPADEntry* inbound = in.get();
    ASSERT_TRUE(lists.AddPolicy(std::move(in), PolicyList::GeneralInbound, true));
    EXPECT_EQ(lists.findISPAD(p), inbound);
    EXPECT_EQ(lists.findOSPAD(p), nullptr);
}

// An item with direction 2 becomes an outbound entry as written and an inbound one with its two
// ends exchanged: addresses, masks, ports and outer addresses.
TEST_F(PolicyListsTest, ItemsOfBothDirectionsGiveAMirror) {
    lists.InsertGPol({item(2, kSha1Aes)}, true);
    ASSERT_EQ(lists.list(PolicyList::GeneralOutbound).size(), 1u);
    ASSERT_EQ(lists.list(PolicyList::GeneralInbound).size(), 1u);
    const CSPADEntry& out = *lists.list(PolicyList::GeneralOutbound).front();
    const CSPADEntry& mirror = *lists.list(PolicyList::GeneralInbound).front();
    EXPECT_EQ(out.type, SPAD_GENERAL_OUTBOUND);
    EXPECT_EQ(out.srcAddr, SPAD_ADDRESS_ME);
    EXPECT_EQ(out.dstAddr, ip("10.20.0.0"));
    EXPECT_EQ(out.dstMask, ip("255.255.0.0"));
    // Ports are kept in network order inside an entry, so a test has to compare them through
    // htons.
    EXPECT_EQ(out.dstPortFrom, htons(1000));
    EXPECT_EQ(out.dstPortTo, htons(2000));
    EXPECT_EQ(out.outerSrc, SPAD_ADDRESS_ME);
    EXPECT_EQ(out.outerDst, ip("203.0.113.7"));
    // The item names no UDP ports; both ends come out as 999.
    EXPECT_EQ(out.sa.udp.srcPort, htons(999));
    EXPECT_EQ(out.sa.udp.dstPort, htons(999));
    EXPECT_EQ(out.sa.spi, 0x1234u);
    // The last of the first 64 key bytes, to show that the copy does not stop short.
    EXPECT_EQ(out.hashKey[63], 0x11);
    EXPECT_EQ(out.cipherKey[0], 0x22);
    EXPECT_EQ(mirror.type, SPAD_GENERAL_INBOUND);
    EXPECT_EQ(mirror.srcAddr, ip("10.20.0.0"));
    EXPECT_EQ(mirror.srcMask, ip("255.255.0.0"));
    EXPECT_EQ(mirror.dstAddr, SPAD_ADDRESS_ME);
    EXPECT_EQ(mirror.srcPortFrom, htons(1000));
    EXPECT_EQ(mirror.dstPortFrom, 0u);
    EXPECT_EQ(mirror.outerSrc, ip("203.0.113.7"));
    EXPECT_EQ(mirror.outerDst, SPAD_ADDRESS_ME);
    EXPECT_EQ(mirror.sa.spi, 0x1234u);
    // Each entry needs hash handles of its own. With shared ones, removing one of the pair would
    // affect the other.
    EXPECT_NE(mirror.sa.hashHandles, out.sa.hashHandles);
    // Both entries carry the SPI, but the table answers with the inbound one, as it is an arriving
    // packet that has to be matched to its policy by SPI.
    EXPECT_EQ(lists.findSPI(0x1234), &mirror);
    // The mirror takes the server's traffic back to the host.
    EXPECT_TRUE(mirror.match(nullptr, packet("10.20.3.4", "192.168.1.10", 6, 1500, 40000), 0, host.hosts));
    EXPECT_TRUE(out.match(nullptr, packet("192.168.1.10", "10.20.3.4", 6, 40000, 1500), 0, host.hosts));
}

TEST_F(PolicyListsTest, ItemsInOrderAndReversed) {
    GSPADItem a = item(1, 0);
    GSPADItem b = item(1, 0xFFFFFFFFu);
    GSPADItem bad = item(3, 0);
    GSPADItem c = item(1, 0);
    c.protocol = 1;  // ICMP: the ports are not used
    // The item with the unknown direction 3 is logged and skipped without stopping the ones after
    // it.
    lists.InsertGPol({a, bad, b}, true);
    lists.InsertGPol({c, a}, false);  // ahead of the others, in message order
    const SpadList& out = lists.list(PolicyList::GeneralOutbound);
    // The first call appends a and b, the second puts c and a in front without reversing them. The
    // list is therefore c, a, a, b: three forwards, then the reject.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0]->protocol, 1u);
    // The item did ask for ports 1000 to 2000; they are dropped because its protocol has none.
    EXPECT_EQ(out[0]->dstPortFrom, 0u);
    EXPECT_EQ(out[1]->action, ACTION_FORWARD);
    EXPECT_EQ(out[2]->action, ACTION_FORWARD);
    EXPECT_EQ(out[3]->action, ACTION_REJECT);
    EXPECT_TRUE(log.has("direction 3"));
}

TEST_F(PolicyListsTest, ItemFieldsOfInboundAndForwardEntries) {
    GSPADItem in = item(0, kSha1Aes);
    in.srcMode = 1;
    in.outerSrcMode = 1;
    in.outerSrcAddr = numeric("203.0.113.7");
    lists.InsertGPol({in}, true);
    const CSPADEntry& e = *lists.list(PolicyList::GeneralInbound).front();
    // Mode 1 gives address 0 with mask 0, which covers any source.
    EXPECT_EQ(e.srcAddr, 0u);
    EXPECT_EQ(e.srcMask, 0u);
    // Joined by "or", the three values give 0 only if each of them is 0. The item does name an
    // outer source, so this shows that it is left out.
    EXPECT_EQ(e.outerSrc | e.outerDst | e.sa.ip.srcAddr, 0u);  // inbound: no outer addresses
    EXPECT_EQ(e.natAddr, ip("198.51.100.4"));
    EXPECT_EQ(lists.findSPI(0x1234), &e);

    struct Row {
        uint32_t direction;
        uint8_t srcMode;
        uint32_t srcMask;
        uint32_t vip;
        uint32_t word;
    };
    // The virtual address is taken over only for an outbound item whose source is a single
    // address, as in the first row. With a /24 source, or when a mirror is asked for as well, a
    // given address turns into SPAD_NONE. An item without a virtual address gives 0 in the
    // outbound rows here.
    const Row rows[] = {
        {1, 2, numeric("255.255.255.255"), numeric("10.252.0.9"), ip("10.252.0.9")},
        {1, 2, numeric("255.255.255.255"), 0, 0},
        {1, 2, numeric("255.255.255.0"), 0, 0},
        {1, 2, numeric("255.255.255.0"), numeric("10.252.0.9"), SPAD_NONE},
        {1, 0, 0, 0, 0},
        {2, 2, numeric("255.255.255.255"), numeric("10.252.0.9"), SPAD_NONE},
    };
    for (const Row& row : rows) {
        // New lists for each row, so that the front entry is the row's own.
        CPolicyLists fresh(host);
        GSPADItem it = item(row.direction, 0);
        it.srcMode = row.srcMode;
        it.srcAddr = numeric("192.168.1.10");
        it.srcMask = row.srcMask;
        it.virtualAddr = row.vip;
        fresh.InsertGPol({it}, true);
        EXPECT_EQ(fresh.list(PolicyList::GeneralOutbound).front()->vipWord, row.word)
            << row.direction << " " << int(row.srcMode) << " " << std::hex << row.srcMask << " " << row.vip;
    }
}

TEST_F(PolicyListsTest, ConvertTurnsNumericFieldsToNetworkOrder) {
    GSPADItem it = item(1, 0);
    it.srcAddr = numeric("10.1.2.3");
    // Cut to 16 bits this is 0x5678, and only then are the bytes put in network order.
    it.srcPortFrom = 0x12345678;  // only the low 16 bits count
    ConvertGSPADItem(it);
    EXPECT_EQ(it.srcAddr, ip("10.1.2.3"));
    EXPECT_EQ(it.dstMask, ip("255.255.0.0"));
    EXPECT_EQ(it.outerDstAddr, ip("203.0.113.7"));
    EXPECT_EQ(it.expectedPeer, ip("198.51.100.4"));
    EXPECT_EQ(it.srcPortFrom, htons(0x5678));
    EXPECT_EQ(it.dstPortTo, htons(2000));
    // The SPI is no address or port and keeps its value.
    EXPECT_EQ(it.spi, 0x1234u);
}

// The call takes the port in host order while the entries hold it in network order, so one side
// has to be converted before they are compared.
TEST_F(PolicyListsTest, GatewayResetComparesPortsInOneOrder) {
    auto entry = [&](uint32_t user, const char* key, const char* gateway, uint16_t port) {
        auto e = userEntry(SPAD_DESTINATION_INBOUND, user, key, 200 + user);
        e->sa.ip.srcAddr = ip(gateway);
        e->sa.udp.srcPort = htons(port);
        e->sa.sequence = 500;
        e->replayWindow = 0xFF;
        CSPADEntry* raw = e.get();
        EXPECT_TRUE(lists.AddPolicy(std::move(e), PolicyList::GeneralInbound, true));
        return raw;
    };
    CSPADEntry* match = entry(1, "10.0.0.1", "203.0.113.1", 0x1234);
    // 0x3412 is 0x1234 with its bytes exchanged. On a little-endian machine a comparison without
    // conversion would reset this entry in place of the right one. It shares its address with the
    // first entry, so each entry of a list has to be checked for itself.
    CSPADEntry* swapped = entry(2, "10.0.0.1", "203.0.113.1", 0x3412);
    CSPADEntry* otherGateway = entry(3, "10.0.0.2", "203.0.113.2", 0x1234);
    // 0x1234 is 4660, the number that the log line below shows.
    lists.resetSequenceNumberOfGatewayPolicies(ip("203.0.113.1"), 0x1234);
    EXPECT_EQ(match->sa.sequence, 0u);
    // The replay window has to be cleared along with the sequence number: a window from before the
    // reset would not fit numbers that start again at the beginning.
    EXPECT_EQ(match->replayWindow, 0u);
    EXPECT_EQ(swapped->sa.sequence, 500u);
    EXPECT_EQ(otherGateway->sa.sequence, 500u);
    EXPECT_TRUE(log.has("Resetting gateway 203.0.113.1:4660 policies sequence number."));
}

TEST_F(PolicyListsTest, PredefinedClientPolicies) {
    // The first four bytes are easy to recognise as hexadecimal text, which the search through the
    // log below relies on.
    const PredefinedPolicyKeyBytes key{0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Without a key the call fails as a whole. Even the forward entries, which need no key, are
    // not added.
    EXPECT_FALSE(lists.addPredefinedClientPolicies());
    EXPECT_TRUE(log.has("Predefined policy key is not configured"));
    EXPECT_TRUE(lists.list(PolicyList::HostInbound).empty());
    EXPECT_TRUE(lists.list(PolicyList::HostOutbound).empty());

    host.key = key;
    ASSERT_TRUE(lists.addPredefinedClientPolicies());
    EXPECT_TRUE(log.has("Loading client predefined policy list by system."));
    const SpadList& in = lists.list(PolicyList::HostInbound);
    const SpadList& out = lists.list(PolicyList::HostOutbound);
    ASSERT_EQ(in.size(), 5u);
    ASSERT_EQ(out.size(), 5u);
    // Each went to the front: the table's last entry stands first.
    struct Row {
        const CSPADEntry* entry;
        uint32_t protocol;
        bool onSource;
        uint16_t port;
        EAction action;
        uint32_t spi;
        uint32_t vip;
    };
    // Each index is a pair, one inbound and one outbound entry with the port on the same side.
    // With the port at the source the inbound entry applies and the outbound one forwards; with
    // the port at the destination it is the other way round. Index 4 was added first and index 0
    // last.
    const Row rows[] = {
        {in[4].get(), 6, true, 892, ACTION_APPLY, 4, SPAD_NONE},
        {out[4].get(), 6, true, 892, ACTION_FORWARD, 0, SPAD_NONE},
        {in[3].get(), 6, false, 892, ACTION_FORWARD, 0, SPAD_NONE},
        {out[3].get(), 6, false, 892, ACTION_APPLY, 4, SPAD_NONE},
        {in[2].get(), 17, false, 893, ACTION_FORWARD, 0, 0},
        {out[2].get(), 17, false, 893, ACTION_APPLY, 6, SPAD_NONE},
        {in[1].get(), 17, true, 893, ACTION_APPLY, 5, SPAD_NONE},
        {out[1].get(), 17, true, 893, ACTION_FORWARD, 0, SPAD_NONE},
        {in[0].get(), 17, false, 896, ACTION_FORWARD, 0, 0},
        {out[0].get(), 17, false, 896, ACTION_APPLY, 7, SPAD_NONE},
    };
    int number = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(number++);
        const CSPADEntry& e = *row.entry;
        EXPECT_EQ(e.protocol, row.protocol);
        EXPECT_EQ(row.onSource ? e.srcPortFrom : e.dstPortFrom, htons(row.port));
        // The other end's port stays 0; only one side of an entry is tied to the service port.
        EXPECT_EQ(row.onSource ? e.dstPortFrom : e.srcPortFrom, 0u);
        EXPECT_EQ(row.onSource ? e.dstAddr : e.srcAddr, SPAD_ADDRESS_ME);
        EXPECT_EQ(e.action, row.action);
        EXPECT_EQ(e.sa.spi, row.spi);
        EXPECT_EQ(e.vipWord, row.vip);
        if (row.action == ACTION_APPLY) {
            EXPECT_EQ(e.hashAlg, CRYPTO_ID_SHA1);
            EXPECT_EQ(e.cipherAlg, CRYPTO_ID_ZELK2FAST);
            // The same 16 key bytes serve as hash key and as cipher key, and the byte after them
            // must still be 0.
            EXPECT_EQ(0, std::memcmp(e.hashKey, key.data(), key.size()));
            EXPECT_EQ(0, std::memcmp(e.cipherKey, key.data(), key.size()));
            EXPECT_EQ(e.hashKey[16], 0);
            EXPECT_NE(e.sa.hashHandles, nullptr);
        }
    }
    EXPECT_EQ(out[3]->sa.udp.srcPort, htons(999));
    EXPECT_EQ(out[3]->sa.udp.dstPort, htons(999));
    // The outbound entry at index 3 carries SPI 4 too, but the lookup answers with the inbound
    // one.
    EXPECT_EQ(lists.findSPI(4), in[4].get());
    EXPECT_EQ(lists.findSPI(5), in[1].get());
    // A server's answer from port 892 to the host must come through the tunnel.
    EXPECT_EQ(lists.findISPAD(packet("198.51.100.1", "192.168.1.10", 6, 892, 892)), in[4].get());
    // The key never reaches the log.
    for (const std::string& text : log.lines()) {
        // Searched in both letter cases, since a hexadecimal dump may use either.
        EXPECT_EQ(text.find("deadbeef"), std::string::npos) << text;
        EXPECT_EQ(text.find("DEADBEEF"), std::string::npos) << text;
    }

    // Each port brings two pairs, so two ports raise both lists from 5 to 9. They go to the front
    // in turn: 0x1234, the last, stands at 0 and 1, and 4500 at 2 and 3.
    ASSERT_TRUE(lists.addPredefinedGatewaysPortsPolicies({4500, 0x1234}));
    ASSERT_EQ(in.size(), 9u);
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[0]->sa.spi, 4u);
    EXPECT_EQ(out[0]->sa.udp.dstPort, htons(0x1234));
    EXPECT_EQ(out[2]->sa.udp.dstPort, htons(4500));
    // The four new entries pushed the former in[4] to index 8.
    EXPECT_EQ(lists.findSPI(4), in[8].get());  // the first keeps SPI 4
}

TEST_F(PolicyListsTest, PredefinedClientPoliciesRefusedInPartAreCompletedLaterButNeverDoubled) {
    host.key = PredefinedPolicyKeyBytes{};
    const SpadList& in = lists.list(PolicyList::HostInbound);
    const SpadList& out = lists.list(PolicyList::HostOutbound);
    // Without the cipher library the apply rows are refused; the forward rows go in.
    CryptoPluginFini();
    const bool first = lists.addPredefinedClientPolicies();
    // The library is started again before the result is checked, because the tests that follow
    // depend on it.
    CryptoPluginInit();
    EXPECT_FALSE(first);
    // Of the table's ten rows, five forward: three inbound and two outbound. Those are what the
    // first call can add.
    EXPECT_EQ(in.size(), 3u);
    EXPECT_EQ(out.size(), 2u);
    // The first round adds just the five missing rows. The second finds nothing to add and still
    // answers true, so a caller may repeat the call freely.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(lists.addPredefinedClientPolicies());
        ASSERT_EQ(in.size(), 5u);
        ASSERT_EQ(out.size(), 5u);
    }
    for (const SpadList* entries : {&in, &out}) {
        std::map<std::pair<uint32_t, uint32_t>, int> rows;  // protocol and port of each entry
        for (const auto& entry : *entries) {
            // Source port in the low half, destination port in the high half. Two rows that share
            // protocol and port but differ in the side, such as the two for 892, thus count as
            // different; a doubled row would leave fewer than 5 keys.
            ++rows[{entry->protocol, entry->srcPortFrom | entry->dstPortFrom << 16}];
        }
        EXPECT_EQ(rows.size(), 5u) << "each row once";
    }
    EXPECT_NE(lists.findSPI(4), nullptr);
    EXPECT_NE(lists.findSPI(5), nullptr);
    // A clear starts the table afresh.
    lists.clear();
    EXPECT_TRUE(lists.addPredefinedClientPolicies());
    EXPECT_EQ(in.size() + out.size(), 10u);
}

TEST_F(PolicyListsTest, PolicyLinesWithLineNumbers) {
    std::istringstream file(
        "prax_spad 0 in me/32 10.0.0.0/8 0 0-0 0-0 0.0.0.0 forward 0 0 0\n"
        "# a comment\n"
        "prax_spad 0 out me/32 10.0.0.0/33 0 0-0 0-0 0.0.0.0 forward 0 0 0\n"
        "prax_spad 0 out me/32 10.0.0.0/8 0 0-0 0-0 0.0.0.0 apply 0 0 0 sha1 00 none 00 0.0.0.0 9 me 1.2.3.4\n"
        "prax_spad 0 in me/32 10.0.0.0/8 0 0-0 0-0 0.0.0.0 apply 0 0 0 sha7 00 none 00 0.0.0.0 9\n"
        "prax_spad 0 in me/32 10.0.0.0/8 0 0-0 0-0 0.0.0.0 apply 0 0 0 sha1 " + std::string(130, 'a') + "\n"
        "\n"
        "prax_spad 0 out me/32 11.0.0.0/8 0 0-0 0-0 0.0.0.0 reject 0 0 0");
    EXPECT_EQ(lists.readSpadFiles(file, PolicyList::HostInbound, PolicyList::HostOutbound), 3u);
    EXPECT_EQ(lists.list(PolicyList::HostInbound).size(), 1u);
    ASSERT_EQ(lists.list(PolicyList::HostOutbound).size(), 2u);
    EXPECT_EQ(lists.list(PolicyList::HostOutbound)[0]->action, ACTION_APPLY);
    EXPECT_EQ(lists.list(PolicyList::HostOutbound)[1]->action, ACTION_REJECT);
    EXPECT_TRUE(log.has("Policy line 3 refused: destination has a prefix length outside 0 to 32"));
    EXPECT_TRUE(log.has("Policy line 5 refused"));
    EXPECT_TRUE(log.has("Policy line 6 refused: hash key is not an even number"));
    EXPECT_FALSE(log.has("Policy line 2"));
    EXPECT_FALSE(log.has("aaaaaaaa"));
}

TEST_F(PolicyListsTest, AdministratorItems) {
    // With no items from the administrator the call leaves no trace in the log.
    lists.ReadUserSpads();
    EXPECT_FALSE(log.has("Load assign policy list by Admin"));
    host.items = {item(1, 0), item(1, 0xFFFFFFFFu)};
    lists.ReadUserSpads();
    EXPECT_TRUE(log.has("Load assign policy list by Admin[2]."));
    const SpadList& out = lists.list(PolicyList::GeneralOutbound);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->action, ACTION_FORWARD);
    EXPECT_EQ(out[1]->action, ACTION_REJECT);
}

TEST_F(PolicyListsTest, ClearEmptiesEverything) {
    host.key = PredefinedPolicyKeyBytes{};
    ASSERT_TRUE(lists.addPredefinedClientPolicies());
    // The predefined entries fill the host lists; this one adds a per-address map, an SPI and a
    // peer, so that the checks after clear() have something to lose.
    ASSERT_TRUE(lists.AddPolicy(userEntry(SPAD_DESTINATION_INBOUND, 1, "10.0.0.1", 100), PolicyList::GeneralInbound,
                                true));
    lists.clear();
    for (PolicyList which : {PolicyList::HostInbound, PolicyList::HostOutbound, PolicyList::GeneralInbound,
                             PolicyList::GeneralOutbound}) {
        EXPECT_TRUE(lists.list(which).empty());
    }
    EXPECT_EQ(lists.spiBankSize(), 0u);
    EXPECT_EQ(lists.peerCount(), 0u);
    EXPECT_EQ(lists.mapSize(SPAD_DESTINATION_INBOUND), 0u);
}

}  // namespace
