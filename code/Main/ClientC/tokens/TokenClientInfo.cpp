#include "tokens/TokenClientInfo.h"

#include "messages.pb.h"

namespace quilox
{
TokenClientInfo::TokenClientInfo(ClientRunningMode mode, std::string localIp, std::string serverIp,
                                 std::uint16_t keepAlivePort, std::uint8_t driverType, ClientInfoSources sources,
                                 std::shared_ptr<CurrentToken> token)
    : GeneralClientInfo(mode, std::move(localIp), std::move(serverIp), keepAlivePort, driverType, std::move(sources)),
      mToken(std::move(token))
{
}

void TokenClientInfo::fillBuffer(messages::ClientInfo* info) const
{
    GeneralClientInfo::fillBuffer(info);
    std::lock_guard<std::recursive_mutex> lock(mToken->getMutex());
    info->set_token_type(mToken->typeNumber());
    info->set_autologin_status(mToken->isAutoLogin());
    info->set_token_serial_number(mToken->serialNumber().substr(0, 6));
}
} // namespace quilox
