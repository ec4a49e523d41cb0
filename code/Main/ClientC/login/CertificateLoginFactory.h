#pragma once

#include <memory>

#include "login/ConnectionPorts.h"
#include "handshake/ServerTrustStore.h"
#include "tokens/TokenAccessPort.h"

namespace quilox
{
class ConfigFile;

// The management servers' trust store named by "Token"/"ServerTrustStore" (default
// ServerTrustStore::kDefaultPath); an empty store says why in the log.
std::shared_ptr<const ServerTrustStore> loadServerTrustStore(const ConfigFile& config);

// The certificate login over the current token of tokens (which must outlive the login).
std::shared_ptr<CertificateLoginPort> makeCertificateLogin(TokenAccessPort& tokens,
                                                           std::shared_ptr<const ServerTrustStore> store);
} // namespace quilox
