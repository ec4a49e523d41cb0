/*
 * Builds what a certificate login needs: the trust store read from the configured path, and the
 * login that joins it to the token's certificate.
 */
#include "login/CertificateLoginFactory.h"

#include "Config/ConfigFile.h"
#include "Config/Loggable.h"
#include "login/PkiCertificateLogin.h"
#include "tokens/TokenCertificateSource.h"

namespace quilox
{
std::shared_ptr<const ServerTrustStore> loadServerTrustStore(const ConfigFile& config)
{
    const std::string path = config.getStringValue("Token", ServerTrustStore::kSettingName, ServerTrustStore::kDefaultPath);
    auto store = std::make_shared<const ServerTrustStore>(path);
    // A store that failed to load is still returned, so the caller always gets an object; the log
    // names the reason and the path.
    if (!store->store())
        Loggable::printLogInFile(spdlog::level::err,
                                 "Certificate logins will fail: " + store->problem() + " (" + path + ")");
    return store;
}

std::shared_ptr<CertificateLoginPort> makeCertificateLogin(TokenAccessPort& tokens,
                                                           std::shared_ptr<const ServerTrustStore> store)
{
    return std::make_shared<PkiCertificateLogin>(std::make_shared<TokenCertificateSource>(tokens), std::move(store));
}
} // namespace quilox
