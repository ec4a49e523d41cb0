#pragma once

#include "Grpc/LoopbackPeerSettings.h"

#include <grpcpp/security/server_credentials.h>

#include <memory>

namespace quilox {

class ConfigFile;

// What every loopback server listens with: TLS server credentials from the service's
// fixed key and certificate files and the installation's CA, requiring a verified
// client certificate whose common name the service's setting allows.
class LoopbackServerCredentials {
public:
    static std::shared_ptr<grpc::ServerCredentials> create(LoopbackService service, const ConfigFile& config);
};

}  // namespace quilox
