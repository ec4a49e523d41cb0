/*
 * Pins down the visible behaviour of four small value types: their text form, default values,
 * constructor argument order, sort order and copying. The ordering tests build their policies
 * through one helper and compare them both directly and inside a std::set, since the set relies on
 * the same operator for order and for spotting duplicates.
 */
#include "Utilities/DNS.h"
#include "Utilities/HealthCheckRule.h"
#include "Utilities/Script.h"
#include "Utilities/ServerAccessPolicy.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Leaves the key arrays as the default constructor made them.
quilox::ServerAccessPolicy policy(uint32_t id, uint32_t ip, uint32_t mask, uint8_t protocol)
{
    quilox::ServerAccessPolicy p;
    p.policyId = id;
    p.serverIp = ip;
    p.serverSubnetMask = mask;
    p.protocol = protocol;
    return p;
}

} // namespace

TEST(ValueTypes, DnsText)
{
    struct Case {
        quilox::DNS dns;
        std::string text;
    };
    // An empty name is shown as a dash while an empty address stays empty, and the trailing space
    // belongs to the expected text.
    const std::vector<Case> cases = {
        {{"ns1", "10.0.0.53"}, "DNS IP: 10.0.0.53, DNS Name: ns1 "},
        {{"", "10.0.0.53"}, "DNS IP: 10.0.0.53, DNS Name: - "},
        {{}, "DNS IP: , DNS Name: - "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.dns.toString(), c.text);
}

TEST(ValueTypes, DefaultsAndConstructorOrder)
{
    const quilox::HealthCheckRule none;
    EXPECT_EQ(none.id, 0u);
    EXPECT_EQ(none.category, 0);
    EXPECT_EQ(none.action, 0);
    EXPECT_EQ(none.type, 0);
    EXPECT_EQ(none.parameters, "");
    // The type comes last, after the parameters. The numbers all differ, so two swapped arguments
    // would show up.
    const quilox::HealthCheckRule rule(7, 2, 3, "p=1", 4);
    EXPECT_EQ(rule.id, 7u);
    EXPECT_EQ(rule.category, 2);
    EXPECT_EQ(rule.action, 3);
    EXPECT_EQ(rule.parameters, "p=1");
    EXPECT_EQ(rule.type, 4);

    const quilox::Script script("t", "echo");
    EXPECT_EQ(script.title, "t");
    EXPECT_EQ(script.text, "echo");

    const quilox::ServerAccessPolicy p;
    // The OR is zero only when all four fields are zero.
    EXPECT_EQ(p.policyId | p.serverIp | p.serverSubnetMask | p.protocol, 0u);
    for (const auto* key : {&p.inputHashKey, &p.inputEncryptionKey, &p.outputHashKey, &p.outputEncryptionKey})
        EXPECT_EQ(*key, quilox::ServerAccessPolicy::Key{});
}

TEST(ValueTypes, ServerAccessPolicyOrdering)
{
    const uint32_t ip = 0x0A000000;
    struct Case {
        const char* what;
        quilox::ServerAccessPolicy a, b;
        // False in both directions means the two policies are equivalent, which is how std::set
        // recognises a duplicate.
        bool aBeforeB, bBeforeA;
    };
    // The unsigned cases use values with the top bit set: read as signed, 0x80000000 would be
    // negative and sort before 0x7FFFFFFF.
    const std::vector<Case> cases = {
        {"smaller address first", policy(1, 0x0A000000, 0xFFFFFF00, 6), policy(2, 0x0B000000, 0xFFFFFFFF, 1), true, false},
        {"addresses compare unsigned", policy(1, 0x7FFFFFFF, 0, 0), policy(2, 0x80000000, 0, 0), true, false},
        {"longer mask first", policy(1, ip, 0xFFFFFF00, 17), policy(2, ip, 0xFFFF0000, 6), true, false},
        {"masks compare unsigned", policy(1, ip, 0xFFFFFFFF, 17), policy(2, ip, 0x7FFFFFFF, 6), true, false},
        {"smaller protocol first", policy(1, ip, 0xFFFFFF00, 6), policy(2, ip, 0xFFFFFF00, 17), true, false},
        {"id takes no part", policy(1, ip, 0xFFFFFF00, 6), policy(2, ip, 0xFFFFFF00, 6), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a < c.b, c.aBeforeB);
        EXPECT_EQ(c.b < c.a, c.bBeforeA);
    }

    // Policies 2 and 3 differ only in their id, so the set keeps the one inserted first, 2. Policy
    // 1 has the shorter mask and sorts after it.
    std::set<quilox::ServerAccessPolicy> sorted = {policy(1, ip, 0xFFFF0000, 6), policy(2, ip, 0xFFFFFF00, 6),
                                                    policy(3, ip, 0xFFFFFF00, 6)};
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted.begin()->serverSubnetMask, 0xFFFFFF00u);
    EXPECT_EQ(sorted.begin()->policyId, 2u);
}

TEST(ValueTypes, ServerAccessPolicyCopiesKeys)
{
    quilox::ServerAccessPolicy p = policy(9, 1, 2, 3);
    p.inputHashKey.fill(0x11);
    p.outputEncryptionKey[63] = 0x22;
    const quilox::ServerAccessPolicy copy = p;
    EXPECT_EQ(copy.policyId, 9u);
    EXPECT_EQ(copy.inputHashKey, p.inputHashKey);
    EXPECT_EQ(copy.outputEncryptionKey[63], 0x22);
}
