#pragma once

#include <memory>

#include "tokens/CurrentToken.h"
#include "clientinfo/GeneralClientInfo.h"

namespace quilox
{
// The general fields, then the token's type, auto-login flag and the first 6 bytes of its
// serial number, read under the token mutex.
class TokenClientInfo : public GeneralClientInfo
{
public:
    TokenClientInfo(ClientRunningMode mode, std::string localIp, std::string serverIp, std::uint16_t keepAlivePort,
                    std::uint8_t driverType, ClientInfoSources sources, std::shared_ptr<CurrentToken> token);

    void fillBuffer(messages::ClientInfo* info) const override;

private:
    std::shared_ptr<CurrentToken> mToken;
};
} // namespace quilox
