/*
 * Checks how one policy with comma-separated addresses and ports becomes a list of policies with a
 * single value in each of those fields. The tests build a message with policy(), split it and
 * compare the four list fields, the untouched fields, or just the number of results. Where
 * recordCount is checked, the message first goes through ModernPolicyAdapter, because that
 * function takes the adapted form and not the message. The list helpers and the bound on the
 * number of combinations have tests of their own.
 */
#include "Protocol/ModernPolicyAdapter.h"
#include "Protocol/ModernPolicySplitter.h"

#include "messages.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

namespace quilox {
namespace {

using Combination = std::tuple<std::string, std::string, std::string, std::string>;

// Builds a message from the fields that steer the split. The rest get fixed values other than the
// defaults, so a field lost on the way shows up in EveryOtherFieldIsCopied.
messages::ModernPolicy policy(std::uint32_t type, std::uint32_t sourceType, const std::string& source,
                              std::uint32_t destinationType, const std::string& destination,
                              const std::string& sourcePort, const std::string& destinationPort) {
    messages::ModernPolicy m;
    m.set_policy_id(77);
    m.set_policy_name("split me");
    m.set_policy_type(type);
    m.set_source_tunnel_type(sourceType);
    m.set_source_tunnel_value(source);
    m.set_destination_tunnel_type(destinationType);
    m.set_destination_tunnel_value(destination);
    m.set_source_port(sourcePort);
    m.set_destination_port(destinationPort);
    m.set_encryption_key("enc");
    m.set_tunnel_id(500);
    m.set_is_enable(true);
    return m;
}

// Keeps just the four fields that splitting changes, in the order of the results, so comparing the
// vectors checks the order as well as the content.
std::vector<Combination> combinations(const std::vector<messages::ModernPolicy>& split) {
    std::vector<Combination> out;
    for (const auto& m : split) {
        out.emplace_back(m.source_tunnel_value(), m.destination_tunnel_value(), m.source_port(),
                         m.destination_port());
    }
    return out;
}

TEST(ModernPolicySplitterTest, OnePolicyPerCombinationInOrder) {
    struct Case {
        const char* what;
        messages::ModernPolicy input;
        std::vector<Combination> expected;
    };
    // The number of results is the product of the usable items in the four lists. In the first
    // case that is 2 sources * 1 destination * 1 empty source port * 2 destination ports = 4; with
    // policy type 1 each port list counts as one item, which leaves 2.
    const Case cases[] = {
        {"two sources with a trailing comma, two destination ports",
         policy(0, 3, "10.0.0.1,10.0.0.2,", 3, "10.1.0.0/16", "", "80,443"),
         {{"10.0.0.1", "10.1.0.0/16", "", "80"},
          {"10.0.0.1", "10.1.0.0/16", "", "443"},
          {"10.0.0.2", "10.1.0.0/16", "", "80"},
          {"10.0.0.2", "10.1.0.0/16", "", "443"}}},
        {"policy type 1 takes the first ports only",
         policy(1, 3, "10.0.0.1,10.0.0.2,", 3, "10.1.0.0/16", "", "80,443"),
         {{"10.0.0.1", "10.1.0.0/16", "", "80"}, {"10.0.0.2", "10.1.0.0/16", "", "80"}}},
        {"policy type 2 likewise", policy(2, 3, "10.0.0.1", 3, "10.0.0.9", "1,2", "80,443"),
         {{"10.0.0.1", "10.0.0.9", "1", "80"}}},
        {"policy type 1 with a single destination port list", policy(1, 3, "10.0.0.1", 3, "10.0.0.9", "", "80,443"),
         {{"10.0.0.1", "10.0.0.9", "", "80"}}},
        {"empty destination value of type 3 yields nothing", policy(0, 3, "10.0.0.1", 3, "", "", "80"), {}},
        {"empty source value of type 4 stands for any address", policy(0, 4, "", 3, "10.0.0.9", "", ""),
         {{"", "10.0.0.9", "", ""}}},
        {"empty source value of another type yields nothing", policy(0, 5, "", 3, "10.0.0.9", "", ""), {}},
        {"runs of commas count as one separator",
         policy(0, 3, "1.1.1.1,,,2.2.2.2", 3, "3.3.3.3", "", "10-20,,30"),
         {{"1.1.1.1", "3.3.3.3", "", "10-20"},
          {"1.1.1.1", "3.3.3.3", "", "30"},
          {"2.2.2.2", "3.3.3.3", "", "10-20"},
          {"2.2.2.2", "3.3.3.3", "", "30"}}},
        {"a leading comma gives an empty item, passed over for tunnel values, kept for ports",
         policy(0, 3, ",1.1.1.1", 3, "3.3.3.3", ",5", ""),
         {{"1.1.1.1", "3.3.3.3", "", ""}, {"1.1.1.1", "3.3.3.3", "5", ""}}},
        {"source order is outermost, then destination, source port, destination port",
         policy(0, 3, "a,b", 3, "c,d", "1,2", "3"),
         {{"a", "c", "1", "3"},
          {"a", "c", "2", "3"},
          {"a", "d", "1", "3"},
          {"a", "d", "2", "3"},
          {"b", "c", "1", "3"},
          {"b", "c", "2", "3"},
          {"b", "d", "1", "3"},
          {"b", "d", "2", "3"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(combinations(ModernPolicySplitter::split(c.input)), c.expected) << c.what;
        // The count is worked out separately from the split, so the two must agree for each case,
        // including those that yield nothing.
        EXPECT_EQ(ModernPolicySplitter::recordCount(ModernPolicyAdapter::toModernPolicy(c.input)), c.expected.size())
            << c.what;
    }
}

TEST(ModernPolicySplitterTest, EveryOtherFieldIsCopied) {
    // Only the source holds more than one item. The empty destination of type 4 and the single
    // ports count once each, so the two results may differ in the source value alone.
    const messages::ModernPolicy input = policy(0, 3, "1.1.1.1,2.2.2.2", 4, "", "7", "8");
    const auto split = ModernPolicySplitter::split(input);
    ASSERT_EQ(split.size(), 2u);
    for (const auto& m : split) {
        messages::ModernPolicy expected;
        // The expected message takes the input through the adapter and back instead of using it
        // directly, because the conversion changes fields: the 3-byte key "enc", for one, comes
        // out at the record's full key length.
        ModernPolicyAdapter::toModernPolicyMessage(ModernPolicyAdapter::toModernPolicy(input), &expected);
        expected.set_source_tunnel_value(m.source_tunnel_value());
        // Comparing the serialized bytes covers all fields at once, also those this test does not
        // name.
        EXPECT_EQ(m.SerializeAsString(), expected.SerializeAsString());
    }
}

TEST(ModernPolicySplitterTest, ListHelpers) {
    EXPECT_EQ(ModernPolicySplitter::removeLastComma("a,b,"), "a,b");
    // One comma is removed, not the whole run at the end.
    EXPECT_EQ(ModernPolicySplitter::removeLastComma("a,b,,"), "a,b,");
    EXPECT_EQ(ModernPolicySplitter::removeLastComma(","), "");
    EXPECT_EQ(ModernPolicySplitter::removeLastComma(""), "");
    using V = std::vector<std::string>;
    // An empty text gives one empty item rather than none. This is why a policy without ports
    // still yields a record, with the port left empty.
    EXPECT_EQ(ModernPolicySplitter::splitList(""), V({""}));
    EXPECT_EQ(ModernPolicySplitter::splitList("a"), V({"a"}));
    EXPECT_EQ(ModernPolicySplitter::splitList("a,,b"), V({"a", "b"}));
    EXPECT_EQ(ModernPolicySplitter::splitList("a,"), V({"a", ""}));
    // The three commas count as a single separator with an empty item on each side, so the result
    // has two items and not four.
    EXPECT_EQ(ModernPolicySplitter::splitList(",,,"), V({"", ""}));
}

TEST(ModernPolicySplitterTest, APolicyAskingForTooManyCombinationsIsRefused) {
    // 75 items in each of the four lists would ask for 75^4 (about 31 million) records.
    std::string many;
    for (int i = 0; i < 75; ++i) {
        // 75 digits and 74 commas make 149 bytes, which fits the 150-byte field, so no item is
        // lost to a cut. Equal items are not merged: the 75 ones count as 75.
        many += (i ? ",1" : "1");
    }
    ASSERT_LE(many.size(), 150u);
    EXPECT_THROW(ModernPolicySplitter::split(policy(0, 3, many, 3, many, many, many)), std::length_error);
    // recordCount does not throw for the same policy but gives the full product, 31640625, so the
    // size can be known without building the records.
    EXPECT_EQ(ModernPolicySplitter::recordCount(ModernPolicyAdapter::toModernPolicy(policy(0, 3, many, 3, many, many,
                                                                                           many))),
              75ull * 75 * 75 * 75);
    // 75 * 75 * 11 = 61875 stays below the bound and splits.
    std::string eleven = "1,2,3,4,5,6,7,8,9,10,11";
    // The empty destination port counts as one item, so it leaves the product unchanged.
    EXPECT_EQ(ModernPolicySplitter::split(policy(0, 3, many, 3, many, eleven, "")).size(), 75u * 75u * 11u);
}

}  // namespace
}  // namespace quilox
