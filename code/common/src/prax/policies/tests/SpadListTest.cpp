// The indexed lookup of a policy list against a plain front-to-back scan of the same entries.
#include "policies/tests/PolicyTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

using namespace policytest;

namespace {

// Both lookups get this same list in network order; it is what "me" selectors are resolved
// against.
const std::vector<uint32_t> kHosts{ip("192.168.1.10"), ip("172.16.0.5")};

// Addresses close to each other, so that selectors and packets meet often.
const char* const kPool[] = {"10.0.0.1",    "10.0.0.2",     "10.0.0.3",   "10.0.0.200", "10.0.1.1",
                             "10.0.1.2",    "10.0.2.129",   "10.0.3.255", "10.1.0.1",   "10.1.200.7",
                             "192.168.1.10", "192.168.1.11", "172.16.0.5", "8.8.8.8",    "0.0.0.1"};

// Everything is drawn from one seeded engine, so a seed named in a failure replays the same case
// in the same build. Adding, removing or reordering a draw changes all cases that follow it.
class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    // Gives 0 to n - 1; n must not be 0.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    uint32_t address() {
        // One draw in six is any 32-bit word, one is a neighbour of a pool address, and the other
        // four are pool addresses themselves.
        switch (below(6)) {
            case 0:
                return static_cast<uint32_t>(rng_());
            case 1:  // a neighbour of a pool address
                return htonl(ntohl(ip(kPool[below(std::size(kPool))])) ^ below(4));
            default:
                return ip(kPool[below(std::size(kPool))]);
        }
    }

    // Address word, mask or range end, range flag.
    void selector(uint32_t& base, uint32_t& mask, uint8_t& range) {
        static const char* const kMasks[] = {"255.0.0.0", "255.255.0.0", "255.255.252.0", "255.255.255.0",
                                             "255.255.255.252", "255.255.255.255"};
        range = 0;
        switch (below(9)) {
            case 0:  // any address
                base = 0;
                mask = 0;
                break;
            case 1:  // the host's addresses
                base = SPAD_ADDRESS_ME;
                // A "me" selector gets a mask other than all ones half of the time, so the indexed
                // lookup and the scan must agree on that combination too.
                mask = below(2) == 0 ? 0xFFFFFFFFu : ip("255.255.255.0");
                break;
            case 2:
                base = address();
                mask = 0xFFFFFFFFu;
                break;
            case 3:
            case 4:
                base = address();
                mask = ip(kMasks[below(std::size(kMasks))]);
                break;
            case 5:  // any bit pattern: more masks than the index keeps tables for
                base = address();
                // Setting one bit keeps the mask from becoming 0, the form already drawn in the
                // first case.
                mask = static_cast<uint32_t>(rng_()) | 1u;
                break;
            case 6:  // a range, in host order
                base = address();
                mask = htonl(ntohl(base) + below(600));
                range = 1;
                break;
            case 7:  // a range flag other than 1 is no range
                base = address();
                mask = ip("255.255.255.0");
                range = 2;
                break;
            default:  // from one of the host's addresses up to an end
                base = SPAD_ADDRESS_ME;
                mask = htonl(ntohl(kHosts[below(2)]) + below(3));
                range = 1;
                break;
        }
    }

    std::unique_ptr<CSPADEntry> entry() {
        static const uint32_t kTypes[] = {SPAD_GENERAL_INBOUND,     SPAD_SOURCE_INBOUND,      SPAD_GENERAL_OUTBOUND,
                                          SPAD_SOURCE_OUTBOUND,     SPAD_DESTINATION_INBOUND, SPAD_DESTINATION_OUTBOUND};
        // 0 is listed twice and so comes up in two draws out of five.
        static const uint32_t kProtocols[] = {0, 0, 1, 6, 17};
        auto e = std::make_unique<CSPADEntry>();
        e->type = kTypes[below(std::size(kTypes))];
        selector(e->srcAddr, e->srcMask, e->srcRange);
        selector(e->dstAddr, e->dstMask, e->dstRange);
        e->protocol = kProtocols[below(std::size(kProtocols))];
        // Two entries in three keep the destination ports that the constructor set.
        if (below(3) == 0) {
            // The start is at most 1000 and the end at most 1199, so the sum fits 16 bits and
            // stays within the ports 1 to 1200 that packets are given.
            const uint16_t from = static_cast<uint16_t>(1 + below(1000));
            e->dstPortFrom = htons(from);
            e->dstPortTo = htons(static_cast<uint16_t>(from + below(200)));
        }
        if (below(5) == 0) {
            e->srcPortFrom = e->srcPortTo = htons(static_cast<uint16_t>(1 + below(1000)));
        }
        // Packets and the removals in the test below draw users from the same 0 to 2, so they
        // often meet.
        e->userId = below(3);
        e->action = static_cast<EAction>(below(3));
        return e;
    }

    CPacketFormat packet() {
        static const uint8_t kProtocols[] = {1, 6, 17, 47};
        // 0x2000 is a first piece with more to follow and 0x4000 forbids fragmenting; both have
        // offset 0 and keep their ports. 25 counts units of 8 bytes, so that piece starts at byte
        // 200 and has none.
        static const uint16_t kFragments[] = {0, 0, 0, 0x2000, 0x4000, 25};  // 25: a non-first piece
        // The qualified name is needed because this member hides the helper. The zero addresses
        // are placeholders, replaced below.
        CPacketFormat p = policytest::packet("0.0.0.0", "0.0.0.0", kProtocols[below(std::size(kProtocols))],
                                             static_cast<uint16_t>(1 + below(1200)),
                                             static_cast<uint16_t>(1 + below(1200)), kFragments[below(6)],
                                             below(3));
        p.ip.srcAddr = below(4) == 0 ? kHosts[below(2)] : address();
        p.ip.dstAddr = below(4) == 0 ? kHosts[below(2)] : address();
        return p;
    }

private:
    std::mt19937 rng_;
};

// The reference result: entries are asked in list order and the first that matches wins, null if
// none does.
const CSPADEntry* scan(const std::deque<const CSPADEntry*>& entries, const CPacketFormat& p, std::string* traffic) {
    for (const CSPADEntry* e : entries) {
        if (e->match(traffic, p, 0, kHosts)) {
            return e;
        }
    }
    return nullptr;
}

// Random lists built at both ends and thinned by user, each checked against the plain scan
// of a model kept beside it: the same entry, the same traffic text, the same order.
TEST(SpadListTest, IndexedLookupIsTheFirstMatchOfAScan) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        Generator gen(seed);
        SpadList list;
        std::deque<const CSPADEntry*> model;
        // Every fourth seed builds a short list of at most 12 operations, the others go up to 400,
        // so small and large lists are both checked.
        const uint32_t operations = 1 + gen.below(seed % 4 == 0 ? 12 : 400);
        for (uint32_t op = 0; op < operations; ++op) {
            const uint32_t what = gen.below(40);
            if (what == 0) {
                const uint32_t user = gen.below(3);
                // The removed entries stay alive in taken until this block ends. The model holds
                // bare pointers and reads userId through them while erasing, so the result must
                // not be discarded earlier.
                const auto taken = list.takeIf([user](const CSPADEntry& e) { return e.userId == user; });
                model.erase(std::remove_if(model.begin(), model.end(),
                                           [user](const CSPADEntry* e) { return e->userId == user; }),
                            model.end());
                for (const auto& e : taken) {
                    ASSERT_EQ(e->userId, user);
                }
            } else {
                auto e = gen.entry();
                if (what % 2 == 0) {
                    // The pointer is recorded before the move, which leaves e null.
                    model.push_front(e.get());
                    list.push_front(std::move(e));
                } else {
                    model.push_back(e.get());
                    list.push_back(std::move(e));
                }
            }
            // The comparison is costly, so it runs after every 25th operation and after the last:
            // with 60 operations at op 24, 49 and 59.
            if (op % 25 != 24 && op + 1 != operations) {
                continue;
            }
            // Passing both end iterators makes a difference in length fail too.
            ASSERT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end(),
                                   [](const auto& held, const CSPADEntry* e) { return held.get() == e; }))
                << "seed " << seed;
            for (int n = 0; n < 200; ++n) {
                const CPacketFormat p = gen.packet();
                std::string indexedText, scannedText;
                const CSPADEntry* indexed = list.firstMatch(p, kHosts, &indexedText);
                // Pointers are compared, so an equal but later entry does not pass. The scan in
                // this line also fills scannedText, which the next check reads.
                ASSERT_EQ(indexed, scan(model, p, &scannedText))
                    << "seed " << seed << " size " << list.size() << " packet " << n;
                ASSERT_EQ(indexedText, scannedText);
            }
        }
    }
}

TEST(SpadListTest, TakeAllEmptiesTheIndexToo) {
    Generator gen(7);
    SpadList list;
    for (int i = 0; i < 50; ++i) {
        list.push_back(gen.entry());
    }
    // Holding the entries keeps their memory valid, so a pointer left behind in the index would
    // show up as a non-null result below.
    const auto all = list.takeAll();
    EXPECT_TRUE(list.empty());
    for (int n = 0; n < 200; ++n) {
        ASSERT_EQ(list.firstMatch(gen.packet(), kHosts, nullptr), nullptr);
    }
    // Entries added afterwards are found again.
    list.push_back(line("prax_spad 0 out 0.0.0.0/0 0.0.0.0/0 0 0-0 0-0 0.0.0.0 forward 0 0 0"));
    // The new entry has open selectors, protocol 0 and no port limits, so whichever packet is
    // drawn must find it.
    EXPECT_EQ(list.firstMatch(gen.packet(), kHosts, nullptr), list.front().get());
}

}  // namespace
