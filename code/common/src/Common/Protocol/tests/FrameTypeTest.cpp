/*
 * Holds the frame-type table behind FrameTypes to a second copy written out by hand in EXPECTED,
 * so a change to either one alone fails here. The first test compares the two row by row, and the
 * next two tie the message names to the protobuf schema and keep messages without a frame type
 * out. The last two go through the lookup functions: find for each possible type byte, and
 * acknowledgesWithEmptyFrame for known and unknown types on both channels. The tests share nothing
 * but the constant table and the two name helpers, so their order does not matter.
 */
#include "Protocol/FrameType.h"

#include "messages.pb.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quilox {
namespace {

using D = FrameDirection;
using C = FrameChannel;
using A = FrameAcknowledgement;

// One expected row. A null body means that side does not send the type, while an empty string
// means it sends the type without a named message: type 11 has null from the server and "" from
// the client. Message names are short here and get their package in fullName.
struct Row {
    int type;
    const char* fromServer;
    const char* fromClient;
    D direction;
    C channel;
    A acknowledgement;
};

// The frame-type table as published for the client-server protocol.
const Row EXPECTED[] = {
    {3, nullptr, "SymmetricAuthenticationMessage1", D::ClientToServer, C::Tcp, A::None},
    {4, "SymmetricAuthenticationMessage2", nullptr, D::ServerToClient, C::Tcp, A::None},
    {5, nullptr, "SymmetricAuthenticationMessage3", D::ClientToServer, C::Tcp, A::None},
    {6, "SymmetricAuthenticationMessage4", nullptr, D::ServerToClient, C::Tcp, A::None},
    {7, nullptr, "AsymmetricAuthenticationMessage1", D::ClientToServer, C::Tcp, A::None},
    {8, "AsymmetricAuthenticationMessage2", nullptr, D::ServerToClient, C::Tcp, A::None},
    {9, nullptr, "AsymmetricAuthenticationMessage3", D::ClientToServer, C::Tcp, A::None},
    {10, "AsymmetricAuthenticationMessage4", nullptr, D::ServerToClient, C::Tcp, A::None},
    {11, nullptr, "", D::ClientToServer, C::Tcp, A::None},
    {12, "ClientOptionsMessage", nullptr, D::ServerToClient, C::Tcp, A::EmptyFrame},
    {14, "HealthCheckMessage", "HealthCheckResponseMessage", D::Both, C::Tcp, A::HealthCheckResponse},
    {15, "ServerAccessPolicyMessage", nullptr, D::ServerToClient, C::Tcp, A::None},
    {16, "ServerAccessPolicyKeyMessage", nullptr, D::ServerToClient, C::Tcp, A::EmptyFrame},
    {17, "AdvancedPoliciesMessage", nullptr, D::ServerToClient, C::Tcp, A::EmptyFrame},
    {18, "ServerNeighborMessage", nullptr, D::ServerToClient, C::Tcp, A::EmptyFrame},
    {19, "DNSMessage", nullptr, D::ServerToClient, C::Tcp, A::EmptyFrame},
    {24, "ScriptMessage", nullptr, D::ServerToClient, C::Tcp, A::EmptyFrame},
    {25, "SystemReadyMessage", nullptr, D::ServerToClient, C::Tcp, A::EmptyFrame},
    {26, "", nullptr, D::ServerToClient, C::Tcp, A::None},
    {27, "KeepAliveMessage", "KeepAliveMessage", D::Both, C::Udp, A::None},
    {28, "AdminBroadcastMessage", nullptr, D::ServerToClient, C::Udp, A::None},
    {29, "LogoutMessage", "LogoutMessage", D::Both, C::Udp, A::None},
    {30, "ErrorMessage", nullptr, D::ServerToClient, C::Tcp, A::None},
    {31, "ModernPoliciesMessage", nullptr, D::ServerToClient, C::Tcp, A::EmptyFrame},
    {32, "MfaRegisterPhoneByQrCodeMessage", nullptr, D::ServerToClient, C::Tcp, A::None},
    {33, "MfaTypeRequest", nullptr, D::ServerToClient, C::Tcp, A::None},
    {34, nullptr, "MfaOTP", D::ClientToServer, C::Tcp, A::None},
    {35, "MfaTypeRequest", nullptr, D::ServerToClient, C::Tcp, A::None},
    {36, nullptr, "MfaTypeRequest", D::ClientToServer, C::Tcp, A::None},
    {38, "GatewayActivityChangedMessage", nullptr, D::ServerToClient, C::Udp, A::None},
    {39, nullptr, "LogoutMessage", D::ClientToServer, C::Udp, A::None},
};

// Brings a row's short name into the form bodyName gives for a table entry, so the two compare as
// strings: "DNSMessage" becomes "quilox.messages.DNSMessage". The empty name gets no prefix, which
// keeps "no message" apart from a bare package name.
std::string fullName(const char* name) {
    if (name == nullptr) {
        return "<none>";
    }
    return *name == '\0' ? std::string() : std::string("quilox.messages.") + name;
}

// A std::string must not be built from a null pointer, so an absent body becomes a marker. The
// marker cannot be a protobuf message name, and it differs from the empty string, so swapping null
// and "" in the table is noticed.
std::string bodyName(const char* body) {
    return body == nullptr ? "<none>" : std::string(body);
}

TEST(FrameTypeTest, TableMatchesThePublishedOne) {
    // Equal sizes, together with finding each of the distinct expected types below, leave no room
    // for an extra row in the table.
    ASSERT_EQ(FrameTypes::all().size(), sizeof EXPECTED / sizeof EXPECTED[0]);
    for (const Row& row : EXPECTED) {
        SCOPED_TRACE(row.type);
        const FrameTypeInfo* info = FrameTypes::find(static_cast<std::uint8_t>(row.type));
        // ASSERT rather than EXPECT, because the checks below read through the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(static_cast<int>(info->type), row.type);
        EXPECT_EQ(bodyName(info->bodyFromServer), fullName(row.fromServer));
        EXPECT_EQ(bodyName(info->bodyFromClient), fullName(row.fromClient));
        EXPECT_EQ(info->direction, row.direction);
        EXPECT_EQ(info->channel, row.channel);
        EXPECT_EQ(info->acknowledgement, row.acknowledgement);
    }
}

TEST(FrameTypeTest, EveryBodyIsAMessageOfTheSchema) {
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    messages::Version touch;  // links the generated file into the pool
    (void)touch;
    for (const FrameTypeInfo& info : FrameTypes::all()) {
        for (const char* body : {info.bodyFromServer, info.bodyFromClient}) {
            // Null and empty bodies name no message, so there is nothing to look up for them.
            if (body != nullptr && *body != '\0') {
                EXPECT_NE(pool->FindMessageTypeByName(body), nullptr) << body;
            }
        }
    }
}

TEST(FrameTypeTest, MessagesWithoutFrameTypeAreNotInTheTable) {
    std::set<std::string> bodies;
    for (const FrameTypeInfo& info : FrameTypes::all()) {
        bodies.insert(bodyName(info.bodyFromServer));
        bodies.insert(bodyName(info.bodyFromClient));
    }
    for (const char* name : {"WatchdogRequestMessage", "WatchdogResponseMessage", "SsoRequestMessage", "Traffic",
                             "Traffics", "SsoResponse", "SsoResponseMessage", "SsoLogoutResponsesMessage"}) {
        EXPECT_EQ(bodies.count(fullName(name)), 0u) << name;
    }
}

TEST(FrameTypeTest, TypesThatCarryNothingAreUnknown) {
    // The gaps below 40. With the 216 numbers from 40 to 255 they make 225 unused types, which
    // together with the 31 rows of EXPECTED cover all 256 values of the type byte.
    std::set<int> unused = {0, 1, 2, 13, 20, 21, 22, 23, 37};
    for (int t = 40; t <= 255; ++t) {
        unused.insert(t);
    }
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int t = 0; t <= 255; ++t) {
        // Comparing the two conditions catches both directions: a type that should be unknown but
        // is found, and one that should be known but is not.
        EXPECT_EQ(FrameTypes::find(static_cast<std::uint8_t>(t)) == nullptr, unused.count(t) == 1) << t;
    }
}

// The answer depends on the channel as well as the type, so each case names both. Type 13 stands
// in the list twice: unknown on TCP it is acknowledged, unknown on UDP it is not.
TEST(FrameTypeTest, EmptyFrameAcknowledgement) {
    struct Case {
        int type;
        C channel;
        bool acknowledged;
    };
    const Case cases[] = {
        // The acknowledged types.
        {12, C::Tcp, true}, {16, C::Tcp, true}, {17, C::Tcp, true}, {18, C::Tcp, true},
        {19, C::Tcp, true}, {24, C::Tcp, true}, {25, C::Tcp, true}, {31, C::Tcp, true},
        // Not acknowledged: policies without keys, the final notice, errors, handshakes,
        // second factor; 14 is answered by its response instead.
        {15, C::Tcp, false}, {26, C::Tcp, false}, {30, C::Tcp, false}, {4, C::Tcp, false},
        {10, C::Tcp, false}, {33, C::Tcp, false}, {35, C::Tcp, false}, {14, C::Tcp, false},
        // Unknown TCP types are acknowledged, unknown UDP types are not.
        {13, C::Tcp, true}, {37, C::Tcp, true}, {200, C::Tcp, true}, {13, C::Udp, false},
        // Keep-alive channel traffic is never acknowledged.
        {27, C::Udp, false}, {29, C::Udp, false}, {38, C::Udp, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameTypes::acknowledgesWithEmptyFrame(static_cast<std::uint8_t>(c.type), c.channel),
                  c.acknowledged)
            << c.type;
    }
}

}  // namespace
}  // namespace quilox
