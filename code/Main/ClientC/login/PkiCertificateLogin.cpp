/*
 * Builds the client of a certificate handshake for one zone, giving it a signer made from that
 * zone's certificate and key.
 */
#include "login/PkiCertificateLogin.h"

#include "handshake/PkiAuthenticationProtocolClient.h"
#include "handshake/PkiSigner.h"

namespace quilox
{
PkiCertificateLogin::PkiCertificateLogin(std::shared_ptr<CertificateSource> source,
                                         std::shared_ptr<const ServerTrustStore> store)
    : mSource(std::move(source)), mStore(std::move(store))
{
}

std::unique_ptr<AuthenticationProtocolClient> PkiCertificateLogin::createClient(
    Poco::BasicFIFOBuffer<char>& out, std::uint32_t, std::uint32_t serverId, std::uint8_t zone,
    std::unique_ptr<ClientInfoProvider> info)
{
    // The source is asked on every call and nothing is kept here, so each client gets its own
    // signer.
    auto signer = std::make_unique<PkiSigner>(mSource->certificate(zone), mSource->privateKey(zone));
    // Without a trust store object the client receives a null store.
    return std::make_unique<PkiAuthenticationProtocolClient>(out, serverId, std::move(info), std::move(signer),
                                                             mStore ? mStore->store() : nullptr);
}
} // namespace quilox
