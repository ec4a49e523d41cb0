#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "clientinfo/ClientInfoProvider.h"
#include "clientinfo/ClientInfoSources.h"
#include "clientinfo/ClientRunningMode.h"

namespace quilox
{
// The workstation and client fields of the client information; token fields are left unset.
class GeneralClientInfo : public ClientInfoProvider
{
public:
    GeneralClientInfo(ClientRunningMode mode, std::string localIp, std::string serverIp, std::uint16_t keepAlivePort,
                      std::uint8_t driverType, ClientInfoSources sources);

    void fillBuffer(messages::ClientInfo* info) const override;

    // Despite the name, asked of the system: the quoted names "userdomain", "computername" and
    // "username" give the domain name, the host name and the login name; any other name or a
    // failing call gives the empty text.
    static std::string getEnvironmentVariable(const std::string& quotedName);
    // The hardware address of the first interface whose numeric address text is the given one;
    // six zero bytes when there is none or it cannot be read.
    static std::array<unsigned char, 6> getMacAddress(const std::string& address);

private:
    ClientRunningMode mMode;
    std::string mLocalIp;
    std::string mServerIp;
    std::uint16_t mKeepAlivePort;
    std::uint8_t mDriverType;
    ClientInfoSources mSources;
};
} // namespace quilox
