#pragma once

#include <cstdint>
#include <string>

#include "ClientInfoProvider.h"
#include "ClientInfoSources.h"
#include "ClientRunningMode.h"

namespace quilox
{
// The workstation and client fields of the client information; token fields are left unset.
class GeneralClientInfo : public ClientInfoProvider
{
public:
    GeneralClientInfo(ClientRunningMode mode, std::string localIp, std::string serverIp, std::uint16_t keepAlivePort,
                      std::uint8_t driverType, ClientInfoSources sources);

    void fillBuffer(messages::ClientInfo* info) const override;

private:
    ClientRunningMode mMode;
    std::string mLocalIp;
    std::string mServerIp;
    std::uint16_t mKeepAlivePort;
    std::uint8_t mDriverType;
    ClientInfoSources mSources;
};
} // namespace quilox
