#pragma once

#include "handshake/CertificateSource.h"
#include "login/ConnectionPorts.h"
#include "handshake/ServerTrustStore.h"

namespace quilox
{
// Makes the certificate handshake over the token's certificate and key, checking the server's
// signature against the management servers' trust store. An empty store fails every login (290).
class PkiCertificateLogin : public CertificateLoginPort
{
public:
    PkiCertificateLogin(std::shared_ptr<CertificateSource> source, std::shared_ptr<const ServerTrustStore> store);

    std::unique_ptr<AuthenticationProtocolClient> createClient(Poco::BasicFIFOBuffer<char>& out,
                                                               std::uint32_t userId, std::uint32_t serverId,
                                                               std::uint8_t zone,
                                                               std::unique_ptr<ClientInfoProvider> info) override;

private:
    std::shared_ptr<CertificateSource> mSource;
    std::shared_ptr<const ServerTrustStore> mStore;
};
} // namespace quilox
