#include "Protocol/FrameType.h"

#include <algorithm>

namespace quilox {
namespace {

constexpr FrameDirection ToServer = FrameDirection::ClientToServer;
constexpr FrameDirection ToClient = FrameDirection::ServerToClient;
constexpr FrameChannel Tcp = FrameChannel::Tcp;
constexpr FrameChannel Udp = FrameChannel::Udp;
constexpr FrameAcknowledgement NoAck = FrameAcknowledgement::None;
constexpr FrameAcknowledgement EmptyAck = FrameAcknowledgement::EmptyFrame;

#define Q "quilox.messages."

const std::vector<FrameTypeInfo> TABLE = {
    {FrameType::SymmetricAuthentication1, nullptr, Q "SymmetricAuthenticationMessage1", ToServer, Tcp, NoAck},
    {FrameType::SymmetricAuthentication2, Q "SymmetricAuthenticationMessage2", nullptr, ToClient, Tcp, NoAck},
    {FrameType::SymmetricAuthentication3, nullptr, Q "SymmetricAuthenticationMessage3", ToServer, Tcp, NoAck},
    {FrameType::SymmetricAuthentication4, Q "SymmetricAuthenticationMessage4", nullptr, ToClient, Tcp, NoAck},
    {FrameType::AsymmetricAuthentication1, nullptr, Q "AsymmetricAuthenticationMessage1", ToServer, Tcp, NoAck},
    {FrameType::AsymmetricAuthentication2, Q "AsymmetricAuthenticationMessage2", nullptr, ToClient, Tcp, NoAck},
    {FrameType::AsymmetricAuthentication3, nullptr, Q "AsymmetricAuthenticationMessage3", ToServer, Tcp, NoAck},
    {FrameType::AsymmetricAuthentication4, Q "AsymmetricAuthenticationMessage4", nullptr, ToClient, Tcp, NoAck},
    {FrameType::Authenticated, nullptr, "", ToServer, Tcp, NoAck},
    {FrameType::ClientOptions, Q "ClientOptionsMessage", nullptr, ToClient, Tcp, EmptyAck},
    {FrameType::HealthCheck, Q "HealthCheckMessage", Q "HealthCheckResponseMessage", FrameDirection::Both, Tcp,
     FrameAcknowledgement::HealthCheckResponse},
    {FrameType::ServerAccessPolicy, Q "ServerAccessPolicyMessage", nullptr, ToClient, Tcp, NoAck},
    {FrameType::ServerAccessPolicyKey, Q "ServerAccessPolicyKeyMessage", nullptr, ToClient, Tcp, EmptyAck},
    {FrameType::AdvancedPolicies, Q "AdvancedPoliciesMessage", nullptr, ToClient, Tcp, EmptyAck},
    {FrameType::ServerNeighbor, Q "ServerNeighborMessage", nullptr, ToClient, Tcp, EmptyAck},
    {FrameType::Dns, Q "DNSMessage", nullptr, ToClient, Tcp, EmptyAck},
    {FrameType::Script, Q "ScriptMessage", nullptr, ToClient, Tcp, EmptyAck},
    {FrameType::SystemReady, Q "SystemReadyMessage", nullptr, ToClient, Tcp, EmptyAck},
    {FrameType::Final, "", nullptr, ToClient, Tcp, NoAck},
    {FrameType::KeepAlive, Q "KeepAliveMessage", Q "KeepAliveMessage", FrameDirection::Both, Udp, NoAck},
    {FrameType::AdminBroadcast, Q "AdminBroadcastMessage", nullptr, ToClient, Udp, NoAck},
    {FrameType::Logout, Q "LogoutMessage", Q "LogoutMessage", FrameDirection::Both, Udp, NoAck},
    {FrameType::Error, Q "ErrorMessage", nullptr, ToClient, Tcp, NoAck},
    {FrameType::ModernPolicies, Q "ModernPoliciesMessage", nullptr, ToClient, Tcp, EmptyAck},
    {FrameType::MfaRegisterPhoneByQrCode, Q "MfaRegisterPhoneByQrCodeMessage", nullptr, ToClient, Tcp, NoAck},
    {FrameType::MfaRequest, Q "MfaTypeRequest", nullptr, ToClient, Tcp, NoAck},
    {FrameType::MfaOtp, nullptr, Q "MfaOTP", ToServer, Tcp, NoAck},
    {FrameType::MfaOfferedTypes, Q "MfaTypeRequest", nullptr, ToClient, Tcp, NoAck},
    {FrameType::MfaChosenType, nullptr, Q "MfaTypeRequest", ToServer, Tcp, NoAck},
    {FrameType::GatewayActivityChanged, Q "GatewayActivityChangedMessage", nullptr, ToClient, Udp, NoAck},
    {FrameType::AgentLogout, nullptr, Q "LogoutMessage", ToServer, Udp, NoAck},
};

#undef Q

}  // namespace

const std::vector<FrameTypeInfo>& FrameTypes::all() {
    return TABLE;
}

const FrameTypeInfo* FrameTypes::find(std::uint8_t type) {
    const auto it = std::find_if(TABLE.begin(), TABLE.end(), [type](const FrameTypeInfo& info) {
        return static_cast<std::uint8_t>(info.type) == type;
    });
    return it == TABLE.end() ? nullptr : &*it;
}

bool FrameTypes::acknowledgesWithEmptyFrame(std::uint8_t type, FrameChannel receivedOn) {
    const FrameTypeInfo* info = find(type);
    if (info == nullptr) {
        return receivedOn == FrameChannel::Tcp;
    }
    return info->acknowledgement == FrameAcknowledgement::EmptyFrame;
}

}  // namespace quilox
