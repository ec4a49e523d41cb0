/*
 * Checks two helpers for a running session: the table that turns a logout reason into a text and a
 * next step, and the 16-byte code that authenticates a keep-alive for a user id. The code is
 * compared with values computed independently, then altered in small ways to show that nothing but
 * an exact match is accepted.
 */
#include "Protocol/KeepAliveAuthenticator.h"
#include "Protocol/LogoutReason.h"

#include <gtest/gtest.h>

namespace quilox {
namespace {

// Turns pairs of hex digits into bytes, so "4e15" gives two bytes. An odd last digit is ignored,
// and empty text gives an empty string.
std::string unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

TEST(LogoutReasonTest, TextsAndWhatFollows) {
    using Then = LogoutReason::Then;
    struct Case {
        std::uint32_t reason;
        const char* text;
        Then then;
    };
    const Case cases[] = {
        {2, "User logged out because another user with the same ID is trying to login.", Then::Reconnect},
        {4, "User logged out because its connection time expired.", Then::Logout},
        {5, "Manager forced you to logout from system.", Then::Reconnect},
        {6, "User logged out because server was going to down state.", Then::Reconnect},
        {7, "User logged out because its connection time limit is finished.", Then::Logout},
        {8, "User was logged out due to not working with server(s).", Then::Logout},
        {9, "The user was logged out due to an endpoint protection violation. []", Then::Logout},
        // 3 and everything else unknown: reconnect.
        {0, "User logged out by server because of an unknown reason.", Then::Reconnect},
        {3, "User logged out by server because of an unknown reason.", Then::Reconnect},
        {1000, "User logged out by server because of an unknown reason.", Then::Reconnect},
    };
    for (const Case& c : cases) {
        // Called without an argument, reason 9 keeps its brackets with nothing between them.
        EXPECT_EQ(LogoutReason::text(c.reason), c.text) << c.reason;
        EXPECT_EQ(LogoutReason::of(c.reason).then, c.then) << c.reason;
    }
}

// The argument is inserted as plain data and never used as a format string, so percent signs in it
// come out unchanged.
TEST(LogoutReasonTest, ReasonNineTakesExactlyOneArgumentAsItStands) {
    EXPECT_EQ(LogoutReason::text(9, "antivirus off"),
              "The user was logged out due to an endpoint protection violation. [antivirus off]");
    // Placeholders inside the argument are not expanded, and nothing else is read.
    EXPECT_EQ(LogoutReason::text(9, "%s %d %n %%"),
              "The user was logged out due to an endpoint protection violation. [%s %d %n %%]");
    // Texts without a placeholder ignore the argument.
    EXPECT_EQ(LogoutReason::text(4, "ignored"), "User logged out because its connection time expired.");
}

TEST(KeepAliveAuthenticatorTest, MatchesIndependentHmacSha256) {
    // Expected values from Python's hmac module over struct.pack('<I', user id).
    struct Case {
        std::string key;
        std::uint32_t userId;
        const char* expected;
    };
    // The id 0x12345678 has four different bytes, so a wrong byte order changes the result. The
    // 100-byte key exceeds the 64-byte block of SHA-256, and HMAC hashes such a key first. Each
    // expected value is 32 hex digits, so only 16 of the 32 digest bytes are kept.
    const Case cases[] = {
        {unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"), 1,
         "4e154f2c27caf88fc2007130012b50c5"},
        {std::string(20, '\x0b'), 0x12345678u, "53bb24c829e309ccb2cdcf6f17db68b0"},
        {"", 0, "aa7855e13839dd767cd5da7c1ff50365"},
        {std::string(100, 'k'), 0xFFFFFFFFu, "b1e7dd044f278173baf17ed75a0c009d"},  // key longer than a block
    };
    for (const Case& c : cases) {
        const std::string got = KeepAliveAuthenticator::compute(c.key, c.userId);
        EXPECT_EQ(got, unhex(c.expected)) << c.userId;
        EXPECT_TRUE(KeepAliveAuthenticator::matches(got, unhex(c.expected)));
    }
}

TEST(KeepAliveAuthenticatorTest, OnlyTheExactSixteenBytesMatch) {
    const std::string expected = KeepAliveAuthenticator::compute(std::string(32, 'x'), 7);
    std::string flipped = expected;
    // Only the lowest bit of the last byte changes, which a comparison that stops early would
    // miss.
    flipped[15] = static_cast<char>(flipped[15] ^ 1);
    EXPECT_FALSE(KeepAliveAuthenticator::matches(expected, flipped));
    EXPECT_FALSE(KeepAliveAuthenticator::matches(expected, expected.substr(0, 15)));
    EXPECT_FALSE(KeepAliveAuthenticator::matches(expected, expected + "x"));
    EXPECT_FALSE(KeepAliveAuthenticator::matches(expected, ""));
    // Two empty strings are equal but still refused, because the length must be exactly 16.
    EXPECT_FALSE(KeepAliveAuthenticator::matches("", ""));
    // The user id is part of the authenticated data, so the same key gives another user a
    // different code.
    EXPECT_NE(KeepAliveAuthenticator::compute(std::string(32, 'x'), 8), expected);
}

}  // namespace
}  // namespace quilox
