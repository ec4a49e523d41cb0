#include "System/AddressesV4Utility.h"
#include "System/IpUtils.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using quilox::AddressesV4Utility;
using quilox::AddressV4;

TEST(IpUtilsConversion, DottedTextToNumberBothOrders)
{
    struct Case
    {
        const char* text;
        uint32_t host;
        uint32_t network;
    };
    const Case cases[] = {
        {"192.168.1.10", 0xC0A8010Au, 0x0A01A8C0u},
        {"10.1.2.3", 0x0A010203u, 0x0302010Au},
        {"0.0.0.0", 0, 0},
        {"255.255.255.255", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"1..2.3", 0x01000203u, 0x03020001u}, // empty piece reads as 0
        {" 1.+2.3x.4", 0x01020304u, 0x04030201u}, // atoi leniency
        {"1.2.3", 0, 0},
        {"1.2.3.4.5", 0, 0},
        {"1.2.3.256", 0, 0},
        {"1.2.3.-1", 0, 0},
        {"1.2.3.99999999999999999999", 0, 0},
        {"", 0, 0},
        {"1.2.3.4.", 0x01020304u, 0x04030201u}, // a final separator adds no piece
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IpUtils::toIP(c.text, ByteOrder::Host), c.host) << c.text;
        EXPECT_EQ(IpUtils::toIP(c.text, ByteOrder::Network), c.network) << c.text;
    }
    EXPECT_EQ(IpUtils::toString(3232235786u, ByteOrder::Host), "192.168.1.10");
    EXPECT_EQ(IpUtils::toString(0x0A01A8C0u, ByteOrder::Network), "192.168.1.10");
    EXPECT_EQ(IpUtils::hexIpToString("0100A8C0"), "192.168.0.1");
    EXPECT_EQ(IpUtils::hexIpToString("0x0100A8C0zz"), "192.168.0.1");
    EXPECT_EQ(IpUtils::hexIpToString("xyz"), "0.0.0.0");
    EXPECT_EQ(IpUtils::hexIpToString("1230100A8C0"), "192.168.0.1"); // cut to 32 bits
}

TEST(IpUtilsConversion, SplitKeepsInnerEmptyPieces)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(IpUtils::split("", '.'), V{});
    EXPECT_EQ(IpUtils::split("a", '.'), V{"a"});
    EXPECT_EQ(IpUtils::split("a.", '.'), V{"a"});
    EXPECT_EQ(IpUtils::split(".a", '.'), (V{"", "a"}));
    EXPECT_EQ(IpUtils::split("a..b", '.'), (V{"a", "", "b"}));
    EXPECT_EQ(IpUtils::split("..", '.'), (V{"", ""}));
}

TEST(IpUtilsFormat, DottedQuadSyntax)
{
    const std::pair<const char*, bool> cases[] = {
        {"1.2.3.4", true},   {"001.02.3.4", true}, {"999.1.1.1", true}, {"", false},
        {" 1.2.3.4", false}, {"1.2.3.4 ", false},  {"1.2.3.4.", false}, {".1.2.3", false},
        {"1.2..3", false},   {"1234.1.1.1", false}, {"1.2.3", false},   {"1.2.3.4.5", false},
        {"+1.2.3.4", false}, {"1.2.3.a", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IpUtils::checkFormatOfIP(c.first), c.second) << c.first;
        EXPECT_EQ(IpUtils::isMaskValid(c.first), c.second) << c.first;
    }
}

TEST(IpUtilsMasks, PrefixesAndMasks)
{
    const std::pair<const char*, const char*> prefixes[] = {
        {"24", "255.255.255.0"}, {"0", "0.0.0.0"},   {"1", "128.0.0.0"},
        {"31", "255.255.255.254"}, {"32", "255.255.255.255"}, {"40", "255.255.255.255"},
        {"abc", "0.0.0.0"},      {"-3", "0.0.0.0"},  {"99999999999", "255.255.255.255"},
    };
    for (const auto& c : prefixes)
        EXPECT_EQ(IpUtils::cidrToIpV4(c.first), c.second) << c.first;

    EXPECT_EQ(IpUtils::toMask(24), 0x00FFFFFFu);
    EXPECT_EQ(IpUtils::toMask(0), 0u);
    EXPECT_EQ(IpUtils::toMask(33), 0xFFFFFFFFu);

    const std::pair<const char*, int> masks[] = {
        {"255.255.255.0", 24}, {"255.255.0.255", 16}, {"255.192.255.0", 18},
        {"0.255.255.255", 0},  {"255.255.255.255", 32}, {"255.x", 8}, {"", 0},
    };
    for (const auto& c : masks)
        EXPECT_EQ(IpUtils::subnetMaskToCidr(c.first), c.second) << c.first;
    EXPECT_EQ(IpUtils::subnetMaskToCidr(nullptr), 0);

    const std::pair<const char*, uint32_t> counts[] = {
        {"255.255.255.0", 254u}, {"255.255.255.254", 0u}, {"255.255.255.255", 0u},
        {"0.0.0.0", 4294967294u}, {"255.255.255.252", 2u},
    };
    for (const auto& c : counts)
        EXPECT_EQ(IpUtils::subnetHostCount(c.first), c.second) << c.first;
}

TEST(IpUtilsMasks, CidrPrefixValidity)
{
    EXPECT_TRUE(IpUtils::isCidrMaskValid("1"));
    EXPECT_TRUE(IpUtils::isCidrMaskValid(" 32xyz"));
    EXPECT_FALSE(IpUtils::isCidrMaskValid("0"));
    EXPECT_FALSE(IpUtils::isCidrMaskValid("33"));
    EXPECT_FALSE(IpUtils::isCidrMaskValid("-1"));
    EXPECT_THROW(IpUtils::isCidrMaskValid("abc"), std::invalid_argument);
    EXPECT_THROW(IpUtils::isCidrMaskValid("99999999999"), std::out_of_range);
}

TEST(IpUtilsSubnets, RangeAndContainment)
{
    const uint32_t net = IpUtils::toIP("192.168.1.0", ByteOrder::Host);
    const uint32_t mask24 = IpUtils::toIP("255.255.255.0", ByteOrder::Host);
    const uint32_t mask16 = IpUtils::toIP("255.255.0.0", ByteOrder::Host);
    EXPECT_FALSE(IpUtils::isIpInRange(net, net, mask24));
    EXPECT_TRUE(IpUtils::isIpInRange(net + 1, net, mask24));
    EXPECT_TRUE(IpUtils::isIpInRange(net + 254, net, mask24));
    EXPECT_FALSE(IpUtils::isIpInRange(net + 255, net, mask24));
    EXPECT_TRUE(IpUtils::isIpRangeContainsNewRange(net, mask24, net, mask24));
    EXPECT_TRUE(IpUtils::isIpRangeContainsNewRange(net, mask16, net, mask24));
    EXPECT_FALSE(IpUtils::isIpRangeContainsNewRange(net, mask24, net, mask16));

    EXPECT_EQ(IpUtils::firstIpOfSubnet("192.168.1.77", "255.255.255.192"), "192.168.1.64");
    EXPECT_EQ(IpUtils::lastIpOfSubnet("192.168.1.77", "255.255.255.192"), "192.168.1.127");
    const uint32_t a = IpUtils::toIP("10.1.2.3", ByteOrder::Network);
    const uint32_t m = IpUtils::toIP("255.255.0.0", ByteOrder::Network);
    EXPECT_EQ(IpUtils::toString(IpUtils::firstIpOfSubnet(a, m), ByteOrder::Network), "10.1.0.0");
    EXPECT_EQ(IpUtils::toString(IpUtils::lastIpOfSubnet(a, m), ByteOrder::Network), "10.1.255.255");
}

TEST(IpUtilsValidity, NumericForm)
{
    struct Case
    {
        const char* ip;
        bool rejectZeroFirst;
        bool rejectZeroLast;
        bool valid;
    };
    const Case cases[] = {
        {"127.0.0.1", false, false, false},    {"10.221.5.5", false, false, false},
        {"10.220.0.0", false, false, false},   {"10.223.255.254", false, false, false},
        {"224.0.0.1", false, false, false},    {"192.168.1.255", false, false, false},
        {"10.219.255.254", false, false, true}, {"10.224.0.1", false, false, true},
        {"0.1.2.3", false, false, true},       {"0.1.2.3", true, false, false},
        {"192.168.1.0", false, false, true},   {"192.168.1.0", false, true, false},
        {"223.255.255.254", true, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IpUtils::isIpValid(IpUtils::toIP(c.ip, ByteOrder::Host), c.rejectZeroFirst,
                                     c.rejectZeroLast),
                  c.valid)
            << c.ip << " " << c.rejectZeroFirst << c.rejectZeroLast;
}

TEST(IpUtilsValidity, TextFormAndSubnets)
{
    const std::pair<const char*, bool> texts[] = {
        {"255.1.1.1", true}, {"127.0.0.1", true}, {"0.1.1.1", false},
        {"1.1.1.0", false},  {"1.1.1.255", false}, {"1.256.1.1", false}, {"1.1.1", false},
    };
    for (const auto& c : texts)
        EXPECT_EQ(IpUtils::isIpValid(std::string(c.first)), c.second) << c.first;

    struct SubnetCase
    {
        const char* ip;
        const char* prefix;
        bool valid;
    };
    const SubnetCase subnets[] = {
        {"192.168.1.0", "24", true},  {"192.168.1.5", "32", true},  {"192.168.1.5", "24", false},
        {"192.168.1.0", "32", false}, {"0.0.0.0", "0", false},      {"192.168.1.0", "abc", false},
        {"192.168.1.0", "99999999999", false}, {"192.168.0.0", "280", true}, // 280 acts as 24
        {"127.0.0.0", "8", false},
    };
    for (const SubnetCase& c : subnets)
        EXPECT_EQ(IpUtils::isIpSubnetValid(c.ip, c.prefix), c.valid) << c.ip << "/" << c.prefix;

    const SubnetCase nics[] = {
        {"192.168.1.5", "24", true},   {"192.168.1.127", "25", false},
        {"192.168.1.128", "25", false}, {"192.168.1.5", "32", false},
        {"1.1.1.0", "24", false},
    };
    for (const SubnetCase& c : nics)
        EXPECT_EQ(IpUtils::isIpSubnetValidForAssignToNIC(c.ip, c.prefix), c.valid)
            << c.ip << "/" << c.prefix;
    EXPECT_THROW(IpUtils::isIpSubnetValidForAssignToNIC("192.168.1.5", "x"), std::invalid_argument);
    EXPECT_THROW(IpUtils::isIpSubnetValidForAssignToNIC("192.168.1.5", "99999999999"),
                 std::out_of_range);
}

TEST(IpUtilsValidity, PrivateRanges)
{
    const std::pair<const char*, bool> cases[] = {
        {"172.15.0.1", false},  {"172.32.0.1", false},   {"172.16.0.1", true},
        {"172.31.255.255", true}, {"10.0.0.0", true},    {"192.168.0.1", true},
        {"192.169.0.1", false}, {"11.0.0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IpUtils::isPrivateIP(c.first), c.second) << c.first;

    for (const char* bad : {"1.2.3", "", "a.b.c.d"})
    {
        try
        {
            IpUtils::isPrivateIP(bad);
            ADD_FAILURE() << "no exception for '" << bad << "'";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), "Not a valid IP");
        }
    }
}

TEST(AddressV4Text, OrdersAndLists)
{
    const AddressV4 network(IpUtils::toIP("192.168.1.10", ByteOrder::Network), 892);
    const AddressV4 host(IpUtils::toIP("192.168.1.10", ByteOrder::Host), 892);
    EXPECT_EQ(network.toString(AddressV4::Type::NetworkOrder), "192.168.1.10:892");
    EXPECT_EQ(host.toString(AddressV4::Type::HostOrder), "192.168.1.10:892");
    EXPECT_EQ(host.toString(AddressV4::Type::Numeric), "3232235786:892");
    EXPECT_EQ(host.toString(static_cast<AddressV4::Type>(7)), "");
    EXPECT_TRUE(network == AddressV4(network.ip, 892));
    EXPECT_FALSE(network == AddressV4(network.ip, 893));
    EXPECT_FALSE(network == host);

    EXPECT_EQ(AddressesV4Utility::toString({}, AddressV4::Type::HostOrder, ','), "");
    EXPECT_EQ(AddressesV4Utility::toString({host}, AddressV4::Type::HostOrder, ','),
              "192.168.1.10:892");
    EXPECT_EQ(AddressesV4Utility::toString({host, AddressV4(0x0A000001u, 443)},
                                           AddressV4::Type::HostOrder, ';'),
              "192.168.1.10:892;10.0.0.1:443");
}

TEST(AddressV4Text, ParseLists)
{
    struct Case
    {
        const char* text;
        std::vector<AddressV4> expected;
    };
    const uint32_t a1 = 0x0A000001u; // 10.0.0.1
    const uint32_t a2 = 0x0A000002u; // 10.0.0.2
    const Case cases[] = {
        {"10.0.0.1:443,10.0.0.2", {{a1, 443}, {a2, 892}}},
        {"10.0.0.1:70000", {{a1, 4464}}},
        {"10.0.0.1:65536", {{a1, 892}}},            // low 16 bits are 0
        {"10.0.0.1:abc,10.0.0.2:", {{a1, 892}, {a2, 892}}},
        {"10.0.0.1:99999999999999999999999", {{a1, 892}}}, // out of range
        {"10.0.0.1:22:33", {{a1, 22}}},             // further pieces ignored
        {",,10.0.0.1,,", {{a1, 892}}},              // empty items dropped
        {"bad:80", {{0, 80}}},                      // malformed address reads as 0
        {"::,:,10.0.0.2", {{a2, 892}}},             // separators only: skipped
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressesV4Utility::parseToAddresses(c.text, 892, ',', ':'), c.expected) << c.text;
}

} // namespace
