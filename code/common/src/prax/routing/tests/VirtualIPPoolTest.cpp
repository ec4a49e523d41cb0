#include "routing/VipRange.h"
#include "routing/VirtualIPPool.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

uint32_t host(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return ntohl(a.s_addr);
}

struct Lines : NavLog {
    std::vector<std::string> policyLines;
    std::vector<std::string> specialLines;
    void policies(Level, const std::string& line) override { policyLines.push_back(line); }
    void special(const std::string& line) override { specialLines.push_back(line); }
};

// The pool as a plain list: every pool address on a free list at set-up, a map of in-use flags.
struct ListPool {
    std::deque<uint32_t> freeList;
    std::map<uint32_t, bool> used;

    void add_range(uint32_t base, uint32_t mask) {
        for (uint64_t a = base & mask; a <= (base | ~mask); ++a) {
            const uint32_t b = static_cast<uint32_t>(a);
            const uint32_t first = b >> 24, last = b & 0xFF;
            if (last != 0 && last != 255 && first >= 1 && first <= 223 && first != 127) {
                freeList.push_back(b);
                used[b] = false;
            }
        }
    }
    std::optional<uint32_t> acquire(uint16_t port) {
        if (port == 893) {
            return std::nullopt;
        }
        while (!freeList.empty()) {
            const uint32_t a = freeList.front();
            freeList.pop_front();
            if (!used.at(a)) {
                used[a] = true;
                return a;
            }
        }
        return std::nullopt;
    }
    void release(uint32_t a) {
        auto it = used.find(a);
        if (it != used.end() && it->second) {
            it->second = false;
            freeList.push_back(a);
        }
    }
    uint64_t freeCount() const { return freeList.size(); }
    uint64_t usedCount() const { return used.size() - freeList.size(); }
};

std::optional<uint32_t> acquire(VirtualIPPool& pool, uint16_t port = 80) {
    uint32_t a = 0;
    if (!pool.acquire_addr(a, htonl(host("198.51.100.7")), htons(4500), htonl(host("192.168.1.10")), htons(5000),
                           htons(port))) {
        return std::nullopt;
    }
    return ntohl(a);
}

TEST(VipRangeTest, CountAndNextAgreeWithAnAddressByAddressWalk) {
    struct Span {
        const char* first;
        const char* last;
    };
    const Span spans[] = {
        {"0.0.0.0", "0.0.1.10"},       {"0.255.255.200", "1.0.1.3"},     {"10.0.0.0", "10.0.3.255"},
        {"127.0.0.1", "127.0.0.200"},  {"126.255.255.0", "126.255.255.255"}, {"223.255.254.0", "224.0.1.0"},
        {"255.255.254.0", "255.255.255.255"}, {"10.1.1.255", "10.1.2.0"},   {"10.1.1.7", "10.1.1.7"},
    };
    for (const Span& s : spans) {
        const uint32_t first = host(s.first), last = host(s.last);
        std::vector<uint32_t> members;
        for (uint64_t a = first; a <= last; ++a) {
            if (IsPoolAddress(static_cast<uint32_t>(a))) {
                members.push_back(static_cast<uint32_t>(a));
            }
        }
        EXPECT_EQ(CountPoolAddresses(first, last), members.size()) << s.first << " - " << s.last;
        std::size_t at = 0;
        for (uint64_t a = first; a <= last; ++a) {
            while (at < members.size() && members[at] < a) {
                ++at;
            }
            uint32_t next = 0;
            const bool found = NextPoolAddress(static_cast<uint32_t>(a), last, next);
            ASSERT_EQ(found, at < members.size()) << s.first << " from " << a;
            if (found) {
                ASSERT_EQ(next, members[at]) << s.first << " from " << a;
            }
        }
    }
}

TEST(VipRangeTest, WideSpansAcrossTheSkippedFirstBytes) {
    struct Row {
        const char* first;
        const char* last;
        uint64_t count;
        const char* next;  // from first
    };
    const Row rows[] = {
        {"126.255.255.255", "128.0.0.5", 5, "128.0.0.1"},
        {"126.255.255.0", "128.0.0.5", 254 + 5, "126.255.255.1"},
        {"223.255.255.254", "255.255.255.255", 1, "223.255.255.254"},
        {"223.255.255.255", "255.255.255.255", 0, nullptr},
        {"0.0.0.0", "255.255.255.255", uint64_t{222} * 65536 * 254, "1.0.0.1"},  // 1..223 without 127
        {"5.0.0.4", "5.0.0.3", 0, nullptr},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CountPoolAddresses(host(r.first), host(r.last)), r.count) << r.first;
        uint32_t next = 0;
        ASSERT_EQ(NextPoolAddress(host(r.first), host(r.last), next), r.next != nullptr) << r.first;
        if (r.next != nullptr) {
            EXPECT_EQ(next, host(r.next)) << r.first;
        }
    }
}

TEST(VirtualIPPoolTest, DefaultRangeStartsAtOneAndSkipsZeroAndBroadcastEndings) {
    Lines log;
    VirtualIPPool pool(&log);
    EXPECT_EQ(pool.add_range(host("10.252.0.0"), host("255.252.0.0")), 4u * 256 * 254);
    std::vector<uint32_t> got;
    for (int i = 0; i < 256; ++i) {
        got.push_back(*acquire(pool));
    }
    EXPECT_EQ(got[0], host("10.252.0.1"));
    EXPECT_EQ(got[253], host("10.252.0.254"));
    EXPECT_EQ(got[254], host("10.252.1.1"));
    EXPECT_EQ(got[255], host("10.252.1.2"));
    EXPECT_EQ(pool.usedCount(), 256u);
    EXPECT_EQ(pool.freeCount(), pool.size() - 256);
    ASSERT_FALSE(log.policyLines.empty());
    EXPECT_EQ(log.policyLines[0],
              "[I]A-VIP: Assigned for [NATIP 198.51.100.7:4500   ClientIP 192.168.1.10:5000 80] is [10.252.0.1]");
}

TEST(VirtualIPPoolTest, KeepAlivePacketsNeverGetAnAddress) {
    Lines log;
    VirtualIPPool pool(&log);
    pool.add_range(host("10.252.0.0"), host("255.255.255.0"));
    EXPECT_FALSE(acquire(pool, 893));
    EXPECT_EQ(pool.usedCount(), 0u);
    EXPECT_TRUE(log.policyLines.empty());
    EXPECT_EQ(acquire(pool, 894), host("10.252.0.1"));
}

TEST(VirtualIPPoolTest, ReleasedAddressComesBackOnlyAfterEveryEarlierFreeOne) {
    VirtualIPPool pool;
    pool.add_range(host("10.9.0.0"), host("255.255.255.0"));  // 254 addresses
    const uint32_t a = *acquire(pool);
    const uint32_t b = *acquire(pool);
    pool.release(htonl(a));
    pool.release(htonl(a));                      // already free: no second copy
    pool.release(htonl(host("10.9.0.200")));     // in the pool but never handed out
    pool.release(htonl(host("10.10.0.1")));      // not in the pool
    EXPECT_EQ(pool.freeCount(), 253u);
    for (int i = 0; i < 252; ++i) {
        const uint32_t next = *acquire(pool);
        ASSERT_NE(next, a);
        ASSERT_NE(next, b);
    }
    EXPECT_EQ(acquire(pool), a);
    EXPECT_FALSE(acquire(pool));
    EXPECT_EQ(pool.freeCount(), 0u);
    EXPECT_EQ(pool.usedCount(), 254u);
    pool.release(htonl(b));
    EXPECT_EQ(acquire(pool), b);
}

TEST(VirtualIPPoolTest, HandsOutWhatTheFullListWouldInTheSameOrderWithTheSameCounts) {
    struct Setup {
        const char* base;
        const char* mask;
    };
    const Setup setups[] = {{"10.20.0.0", "255.255.252.0"}, {"192.168.7.0", "255.255.255.0"},
                            {"223.255.252.0", "255.255.252.0"}};
    for (const Setup& s : setups) {
        VirtualIPPool pool;
        ListPool list;
        pool.add_range(host(s.base), host(s.mask));
        list.add_range(host(s.base), host(s.mask));
        ASSERT_EQ(pool.size(), list.used.size());
        std::mt19937 random(7);
        std::vector<uint32_t> handed;
        for (int step = 0; step < 6000; ++step) {
            const unsigned roll = random() % 10;
            if (roll < 6) {
                const uint16_t port = random() % 20 == 0 ? 893 : 443;
                const auto got = acquire(pool, port);
                ASSERT_EQ(got, list.acquire(port)) << s.base << " step " << step;
                if (got) {
                    handed.push_back(*got);
                }
            } else {
                // Mostly addresses in use, sometimes free, foreign or repeated ones.
                uint32_t a = host(s.base) + random() % 1100;
                if (!handed.empty() && roll < 9) {
                    const std::size_t i = random() % handed.size();
                    a = handed[i];
                    handed.erase(handed.begin() + static_cast<long>(i));
                }
                pool.release(htonl(a));
                list.release(a);
            }
            ASSERT_EQ(pool.freeCount(), list.freeCount()) << s.base << " step " << step;
            ASSERT_EQ(pool.usedCount(), list.usedCount()) << s.base << " step " << step;
        }
    }
}

TEST(VirtualIPPoolTest, WideRangesStartAtOnceAndCostOnlyWhatIsHandedOut) {
    struct Wide {
        const char* base;
        const char* mask;
        uint64_t size;
        const char* first;
    };
    const Wide rows[] = {
        {"10.0.0.0", "255.0.0.0", uint64_t{65536} * 254, "10.0.0.1"},
        {"128.0.0.0", "128.0.0.0", uint64_t{96} * 65536 * 254, "128.0.0.1"},  // a /1
        {"0.0.0.0", "128.0.0.0", uint64_t{126} * 65536 * 254, "1.0.0.1"},     // skips 0 and 127
    };
    for (const Wide& w : rows) {
        const auto start = std::chrono::steady_clock::now();
        const std::size_t before = mallinfo2().uordblks;
        VirtualIPPool pool;
        EXPECT_EQ(pool.add_range(host(w.base), host(w.mask)), w.size);
        const std::size_t grown = mallinfo2().uordblks - before;
        EXPECT_LT(grown, 4096u) << w.base;  // nothing per address
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << w.base;
        EXPECT_EQ(pool.freeCount(), w.size);
        EXPECT_EQ(pool.usedCount(), 0u);
        EXPECT_EQ(acquire(pool), host(w.first));
        EXPECT_TRUE(pool.contains(htonl(host(w.first))));
        EXPECT_TRUE(pool.inUse(htonl(host(w.first))));
        EXPECT_EQ(pool.freeCount(), w.size - 1);
    }
}

TEST(VirtualIPPoolTest, OverlappingRangeAddsNothing) {
    VirtualIPPool pool;
    EXPECT_EQ(pool.add_range(host("10.1.0.0"), host("255.255.255.0")), 254u);
    EXPECT_EQ(pool.add_range(host("10.1.0.128"), host("255.255.255.128")), 0u);
    EXPECT_EQ(pool.add_range(host("10.1.1.0"), host("255.255.255.0")), 254u);
    EXPECT_EQ(pool.size(), 508u);
    EXPECT_FALSE(pool.contains(htonl(host("10.1.1.255"))));
    EXPECT_FALSE(pool.contains(htonl(host("10.1.2.1"))));
}

}  // namespace
