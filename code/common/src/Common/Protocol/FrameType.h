#pragma once

#include <cstdint>
#include <vector>

namespace quilox {

// Frame type byte of the client-server framing: names the body's message.
enum class FrameType : std::uint8_t {
    NotRead = 0,
    SymmetricAuthentication1 = 3,
    SymmetricAuthentication2 = 4,
    SymmetricAuthentication3 = 5,
    SymmetricAuthentication4 = 6,
    AsymmetricAuthentication1 = 7,
    AsymmetricAuthentication2 = 8,
    AsymmetricAuthentication3 = 9,
    AsymmetricAuthentication4 = 10,
    Authenticated = 11,
    ClientOptions = 12,
    HealthCheck = 14,
    ServerAccessPolicy = 15,
    ServerAccessPolicyKey = 16,
    AdvancedPolicies = 17,
    ServerNeighbor = 18,
    Dns = 19,
    Script = 24,
    SystemReady = 25,
    Final = 26,
    KeepAlive = 27,
    AdminBroadcast = 28,
    Logout = 29,
    Error = 30,
    ModernPolicies = 31,
    MfaRegisterPhoneByQrCode = 32,
    MfaRequest = 33,
    MfaOtp = 34,
    MfaOfferedTypes = 35,
    MfaChosenType = 36,
    GatewayActivityChanged = 38,
    AgentLogout = 39,
};

enum class FrameDirection : std::uint8_t {
    ClientToServer,
    ServerToClient,
    Both,
};

enum class FrameChannel : std::uint8_t {
    Tcp,  // the login connection, server port 892
    Udp,  // the keep-alive channel, server port 893
};

// What the client sends back after handling a received frame.
enum class FrameAcknowledgement : std::uint8_t {
    None,
    EmptyFrame,           // a frame of the same type with an empty body
    HealthCheckResponse,  // a frame of the same type carrying the results
};

struct FrameTypeInfo {
    FrameType type;
    // Full message names of the body in each direction; nullptr where the frame
    // travels not that way, "" where its body is empty or not read.
    const char* bodyFromServer;
    const char* bodyFromClient;
    FrameDirection direction;
    FrameChannel channel;
    FrameAcknowledgement acknowledgement;
};

class FrameTypes {
public:
    // Every type that carries something, ascending.
    static const std::vector<FrameTypeInfo>& all();
    // nullptr for a type that carries nothing in this system.
    static const FrameTypeInfo* find(std::uint8_t type);
    // Whether the client answers a received frame of this type with an empty frame
    // of the same type: the listed types, and any TCP frame of a type it does not know.
    static bool acknowledgesWithEmptyFrame(std::uint8_t type, FrameChannel receivedOn);
};

}  // namespace quilox
